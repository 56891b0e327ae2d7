#!/usr/bin/env bash
# Measures what the README's commands cost on a fresh Debian 12: a minbase root made by
# debootstrap (or given), held to the cores CORES, with the sources a Debian install has
# (bookworm, bookworm-updates, the security archive). In it, as root: apt installs make and git,
# the project is cloned from REPO (its checked-out branch), and then make run, make test,
# make video, make bench, make windows and make deb run one after the other, each timed, with
# the root's disk use after each; last, the package is installed with apt and played from the
# home directory. STEPS chooses some of them (default: run test video bench windows deb; also
# format-check, test-release, test-asan, test-tsan and fuzz-image, the stages of make test one
# by one). Every line of the results is also in OUT/results.txt.
# usage: [STEPS=...] fresh_root.sh ROOT REPO OUT [CORES]   (as root; $DISPLAY shows make run)
set -euo pipefail
root=$(realpath -m "$1")
repo=$(realpath "$2")
out=$(realpath -m "$3")
cores=${4:-0,1}
steps=" ${STEPS:-run test video bench windows deb} "
mirror=http://deb.debian.org/debian
mkdir -p "$out"
results=$out/results.txt
: >"$results"
say() { echo "$*" | tee -a "$results"; }

[ -x "$root/bin/bash" ] || debootstrap --variant=minbase bookworm "$root" "$mirror" >"$out/debootstrap.log"
cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
cp /etc/resolv.conf "$root/etc/resolv.conf"
mounts=(proc sys dev dev/pts)
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
trap 'for m in dev/pts dev sys proc; do umount -l "$root/$m" 2>/dev/null; done' EXIT

# in_root COMMAND: runs COMMAND with bash in the root, in the project when it is there. Only
# make run is given the display: a display without a session bus sets libdbus looking for one,
# which the sanitizers' leak check then counts against the tests.
display=${DISPLAY:-}
in_root() {
    taskset -c "$cores" chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        ${with_display:+DISPLAY=$display} \
        DEBIAN_FRONTEND=noninteractive /bin/bash -c "cd /root/orvanthe 2>/dev/null || cd /root; $1"
}
disk() { du -sxk "$root" | cut -f1; }
packages() { in_root "dpkg-query -W -f='\${Status}\n' | grep -c 'ok installed'"; }
# timed NAME COMMAND: the command's wall time, its log in OUT/NAME.log; stops at a failure
# unless KEEP_GOING is set, for a run whose every stage is to be timed.
timed() {
    local start end status=0
    start=$(date +%s.%N)
    in_root "$2" >"$out/$1.log" 2>&1 || status=$?
    end=$(date +%s.%N)
    say "$1: $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f s", e - s }'), disk $(( ($(disk) - base) / 1024 )) MiB more, $(packages) packages$([ $status = 0 ] || echo ", FAILED (status $status, see $out/$1.log)")"
    [ $status = 0 ] || [ -n "${KEEP_GOING:-}" ] || exit 1
}

say "measured $(date -u '+%Y-%m-%d %H:%M UTC') on cores $cores of $(nproc) ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), load: $(uptime | sed 's/.*load average: //')"
in_root "apt-get update -qq && apt-get install -y -qq make git" >"$out/prerequisites.log" 2>&1
# A root measured before goes on with the clone it had.
[ -d "$root/root/orvanthe" ] ||
    git clone -q --branch "$(git -C "$repo" rev-parse --abbrev-ref HEAD)" "$repo" "$root/root/orvanthe"
say "commit $(git -C "$root/root/orvanthe" log -1 --format='%h %s' | cut -c1-80)"
# What apt says each list costs before anything is installed (count and download size).
for list in "run:deps/*.run.txt" "test:deps/*.run.txt deps/*.test.txt deps/windows.build.txt" \
    "windows:deps/windows.build.txt"; do
    files=${list#*:}
    say "apt for ${list%%:*}: $(in_root "ls $files >/dev/null 2>&1 && apt-get install --assume-no \$(sed 's/#.*//' $files) 2>/dev/null | grep -E 'newly installed|Need to get|After this' | tr '\n' ' '" || true)"
done
# BASE_KIB: the size of the root before its first measured command, when it goes on.
base=${BASE_KIB:-$(disk)}
say "base: $((base / 1024)) MiB, $(packages) packages"

step() { [[ $steps == *" $1 "* ]]; }
if step run; then
    timed deps-run "make deps-run"
    with_display=1 timed run "make run"
fi
if step test; then
    timed deps-test "make deps-test"
    timed test "make test"
fi
# make test's stages one by one, as its recipe runs them, for a run that is to go on past one.
for stage in format-check test-release test-asan test-tsan "fuzz-image video-check"; do
    step "${stage%% *}" && timed "${stage%% *}" "make $stage"
done
step video && timed video "make video"
step bench && timed bench "make bench"
if step windows; then
    in_root "rm -rf build/windows build/windows-deps" >/dev/null
    timed windows "make windows"
fi
if step deb; then
    timed deb "make deb"
    timed install-deb "apt-get install -y ./build/orvanthe_*.deb"
    timed play-deb "cd /root && PATH=\$PATH:/usr/games /root/orvanthe/tests/support/xvfb.sh 1920x1080x24 orvanthe"
fi
say "finished $(date -u '+%H:%M UTC'), load: $(uptime | sed 's/.*load average: //')"
