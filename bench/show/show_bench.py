#!/usr/bin/env python3
"""The whole show as a user runs it, measured from outside.

Runs the real program from the repository root (it reads data/) on a virtual X screen of
1920x1080 with SDL's disk audio, pinned to two cores, with the present probe preloaded. Reports
as JSON: CPU seconds per second of show (utime + stime of /proc/PID/stat, read once the process
has ended but before it is reaped, over its wall time), the peak resident size (VmHWM of
/proc/PID/status, sampled while it runs, and the kernel's own maximum at the end), the start-up
from exec to the first frame SDL put on the screen (the median of separate runs ended there),
and the number of frames presented.

usage: show_bench.py PROGRAM PROBE [--out FILE] [--cores 0,1] [--size 1920x1080] [--startups 7]
"""
import argparse
import json
import os
import select
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def start_xvfb(size):
    read_end, write_end = os.pipe()
    # -noreset: a desktop's server lives on when one program leaves it; by default Xvfb rebuilds
    # itself (keymaps and all) whenever its last client goes, and the next program to connect
    # waits some 40 ms for that, which is the server's time and not the program's.
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    ready, _, _ = select.select([read_end], [], [], 10)
    number = os.read(read_end, 16).decode().strip() if ready else ""
    os.close(read_end)
    display = ":" + number
    deadline = time.monotonic() + 10
    while number and time.monotonic() < deadline:
        probe = subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            return xvfb, display
        time.sleep(0.05)
    xvfb.kill()
    sys.exit("Xvfb did not start")


def peak_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime


def launch(program, probe, display, cores, workdir, tag):
    """Starts the program with the probe; returns it, the time of exec and the probe's file."""
    probe_file = os.path.join(workdir, f"probe-{tag}.txt")
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIOFILE=os.path.join(workdir, "audio.raw"), LD_PRELOAD=probe,
               ORVANTHE_PROBE_FILE=probe_file)
    for name in ("SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "SDL_RENDER_DRIVER"):
        env.pop(name, None)
    started = time.monotonic_ns()
    child = subprocess.Popen([program], env=env, cwd=ROOT, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE,
                             preexec_fn=lambda: os.sched_setaffinity(0, cores))
    return child, started, probe_file


def read_probe(probe_file):
    probe = {}
    if os.path.exists(probe_file):
        with open(probe_file) as lines:
            for key, value in (line.split() for line in lines if line.strip()):
                probe.setdefault(key, []).append(int(value))
    return probe


def startup(program, probe, display, cores, workdir, tag):
    """Milliseconds from exec to the first frame on the screen; the program is then ended."""
    child, started, probe_file = launch(program, probe, display, cores, workdir, tag)
    deadline = time.monotonic() + 10
    first = None
    while first is None and child.poll() is None and time.monotonic() < deadline:
        first = read_probe(probe_file).get("first_present_ns", [None])[0]
        time.sleep(0.005)
    child.kill()
    child.wait()
    return (first - started) / 1e6 if first else None


def whole_show(program, probe, display, cores, workdir):
    child, started, probe_file = launch(program, probe, display, cores, workdir, "show")
    peak = 0
    while True:
        peak = max(peak, peak_kb(child.pid))
        ended = os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOWAIT | os.WNOHANG)
        if ended is not None:
            break
        time.sleep(0.05)
    wall = (time.monotonic_ns() - started) / 1e9
    cpu = cpu_seconds(child.pid)  # a zombie keeps its times until it is reaped
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    errors = child.stderr.read().decode(errors="replace")
    probe = read_probe(probe_file)
    since_exec = lambda key: [round((t - started) / 1e6, 1) for t in probe.get(key, [])]
    return {
        "status": child.returncode,
        "errors": errors.strip() if child.returncode else "",
        "wall_seconds": wall,
        "cpu_seconds": cpu,
        "cpu_per_show_second": cpu / wall,
        "peak_resident_mb": max(peak, usage.ru_maxrss) / 1024,
        "presents": probe.get("presents", [None])[0],
        "show_startup_ms": since_exec("first_present_ns")[:1],
        "window_ms": since_exec("window_ns"),
        "audio_open_ms": since_exec("audio_open_ns"),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("probe")
    parser.add_argument("--out")
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--startups", type=int, default=7,
                        help="separate runs to the first frame, of which the median is taken")
    args = parser.parse_args()
    cores = {int(c) for c in args.cores.split(",")}
    xvfb, display = start_xvfb(args.size)
    program, probe = os.path.abspath(args.program), os.path.abspath(args.probe)
    try:
        with tempfile.TemporaryDirectory() as workdir:
            result = whole_show(program, probe, display, cores, workdir)
            # The start-up again on its own, a few times: one run is at the mercy of a busy
            # machine.
            runs = [startup(program, probe, display, cores, workdir, k)
                    for k in range(args.startups)]
            timed = sorted(r for r in runs if r is not None)
            result["startup_runs_ms"] = [round(r, 1) if r else None for r in runs]
            result["startup_ms"] = timed[len(timed) // 2] if timed else None
    finally:
        xvfb.terminate()
        xvfb.wait()
    text = json.dumps(result, indent=2)
    if args.out:
        with open(args.out, "w") as out:
            out.write(text + "\n")
    print(text)
    return 0 if result["status"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
