#!/usr/bin/env bash
# The Debian package as a user gets it: installed with dpkg into a root of its own under OUT,
# its command started from another directory and observed by program_run.sh on the X display
# it is given, then purged. Fails when the package does not install or purge cleanly or leaves
# anything behind; the show's own outcome is left in OUT for the checks to read.
# usage: deb_run.sh DEB COMMAND OUT MOMENT...   (COMMAND: the program's path inside the root)
set -uo pipefail
here=$(dirname "$(realpath "$0")")
deb=$(realpath "$1")
out=$(realpath "$3")
command=$2
shift 3

root=$out/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers" "$out/elsewhere"
touch "$admin/status" "$admin/available"
# The root holds no libraries: dependencies are the host's, and the package has no scripts.
dpkg_root() { dpkg --root="$root" --log=/dev/null --force-not-root --force-depends "$@"; }
dpkg_root -i "$deb" >"$out/install.txt" 2>&1 || { cat "$out/install.txt" >&2; exit 1; }
[ -x "$root/$command" ] || { echo "deb_run.sh: $command not installed" >&2; exit 1; }

(cd "$out/elsewhere" && bash "$here/../show/program_run.sh" "$root/$command" "$out" "$@")

dpkg_root --purge orvanthe >"$out/purge.txt" 2>&1 || { cat "$out/purge.txt" >&2; exit 1; }
left=$(find "$root" -mindepth 1 -not -path "$admin" -not -path "$admin/*" -not -path "$root/var" \
    -not -path "$root/var/lib"; find "$admin/info" -name 'orvanthe*')
[ -z "$left" ] || { echo "deb_run.sh: left behind after purging:" $left >&2; exit 1; }
[ -z "$(ls -A "$out/elsewhere")" ] || { echo "deb_run.sh: the program wrote into its working directory" >&2; exit 1; }
exit 0
