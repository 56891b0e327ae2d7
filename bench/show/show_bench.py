#!/usr/bin/env python3
"""The whole show as a user runs it, measured from outside against its floor.

Runs the real program from the repository root (it reads data/) on virtual X screens of each
size with SDL's disk audio, pinned to the cores of each set, with the present probe preloaded;
and, interleaved with it on the same screen and cores, the floor: a program that only keeps a
borderless desktop window on the screen with a static frame at 60 Hz. For each run, as JSON:
frames per second over the presents, the refreshes that passed without a new frame (missed),
CPU seconds per second (utime + stime of /proc/PID/stat, read once the process has ended but
before it is reaped, over its wall time), the peak resident size (VmHWM of /proc/PID/status,
sampled while it runs, and the kernel's own maximum at the end). Then the start-up from exec to
the first frame on the screen, of both programs (medians of separate runs ended there, taken in
turn). The keys of the show's run at 1920x1080 on the first core set stand at the top level.

usage: show_bench.py PROGRAM PROBE FLOOR [--out FILE] [--cores 0,1 [--cores 0 ...]]
       [--server-cores N] [--size 1920x1080 ...] [--startups 7]
"""
import argparse
import json
import os
import random
import select
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


PERIOD_NS = 1e9 / 60
WARM_UP_MS = 50  # the show's 50 rounds of its message pump, each at least a 1 ms sleep


def start_xvfb(size, server_cores):
    """A virtual screen and its display name; on a busy machine a server may lose the race for
    a display number or be slow to answer, so it is tried a few times."""
    for attempt in range(4):
        # After a failure, a number of our own that no socket holds: a server whose lock file
        # was removed under it makes the next server that asks be given the same number.
        free = [n for n in range(300, 1000) if not os.path.exists(f"/tmp/.X11-unix/X{n}")]
        xvfb, display = try_xvfb(size, server_cores,
                                 random.choice(free) if attempt and free else None)
        if xvfb:
            return xvfb, display
    sys.exit(f"Xvfb did not start at {size}")


def try_xvfb(size, server_cores, number=None):
    read_end, write_end = os.pipe()
    # -noreset: a desktop's server lives on when one program leaves it; by default Xvfb rebuilds
    # itself (keymaps and all) whenever its last client goes, and the next program to connect
    # waits some 40 ms for that, which is the server's time and not the program's.
    where = [f":{number}"] if number else []
    xvfb = subprocess.Popen(
        ["Xvfb", *where, "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten",
         "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=(lambda: os.sched_setaffinity(0, server_cores)) if server_cores else None)
    os.close(write_end)
    # The whole line: the server writes it in more than one piece, and one written after the
    # pipe was closed ends it.
    text = b""
    deadline = time.monotonic() + 20
    while not text.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
        piece = os.read(read_end, 16) if ready else b""
        if not piece:
            break
        text += piece
    number = text.decode().strip()
    os.close(read_end)
    display = ":" + number
    deadline = time.monotonic() + 20
    while number and xvfb.poll() is None and time.monotonic() < deadline:
        probe = subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            return xvfb, display
        time.sleep(0.05)
    xvfb.kill()
    xvfb.wait()
    print(f"Xvfb at {size} did not answer (display {display!r}); trying again", file=sys.stderr)
    return None, None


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


def launch(command, probe, display, cores, workdir, tag):
    """Starts the program with the probe; returns it, the time of exec and the probe's file."""
    probe_file = os.path.join(workdir, f"probe-{tag}.txt")
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIOFILE=os.path.join(workdir, "audio.raw"), LD_PRELOAD=probe,
               ORVANTHE_PROBE_FILE=probe_file)
    for name in ("SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "SDL_RENDER_DRIVER"):
        env.pop(name, None)
    if os.path.exists(probe_file):
        os.unlink(probe_file)
    started = time.monotonic_ns()
    child = subprocess.Popen(command, env=env, cwd=ROOT, stdout=subprocess.DEVNULL,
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


def startup(command, probe, display, cores, workdir, tag):
    """Milliseconds from exec to the first frame on the screen; the program is then ended."""
    child, started, probe_file = launch(command, probe, display, cores, workdir, tag)
    deadline = time.monotonic() + 10
    first = None
    while first is None and child.poll() is None and time.monotonic() < deadline:
        first = read_probe(probe_file).get("first_present_ns", [None])[0]
        time.sleep(0.002)
    child.kill()
    child.wait()
    return (first - started) / 1e6 if first else None


def frame_pace(times):
    """Frames per second over the presents, and the refreshes that passed without one."""
    if len(times) < 2:
        return None, None
    fps = (len(times) - 1) / ((times[-1] - times[0]) / 1e9)
    missed = sum(max(0, round((b - a) / PERIOD_NS) - 1) for a, b in zip(times, times[1:]))
    return fps, missed


def whole_run(command, probe, display, cores, workdir, tag):
    child, started, probe_file = launch(command, probe, display, cores, workdir, tag)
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
    fps, missed = frame_pace(probe.get("present_ns", []))
    return {
        "status": child.returncode,
        "errors": errors.strip() if child.returncode else "",
        "wall_seconds": wall,
        "cpu_seconds": cpu,
        "cpu_per_show_second": cpu / wall,
        "peak_resident_mb": max(peak, usage.ru_maxrss) / 1024,
        "presents": probe.get("presents", [None])[0],
        "fps": fps,
        "missed": missed,
        "show_startup_ms": since_exec("first_present_ns")[:1],
        "window_ms": since_exec("window_ns"),
        "audio_open_ms": since_exec("audio_open_ns"),
    }


def median(values):
    timed = sorted(v for v in values if v is not None)
    return timed[len(timed) // 2] if timed else None


def measure(programs, probe, args, workdir):
    """Every size, every core set: the floor and the show in turn (the order swapped each
    time, so that neither always follows the other), then the start-ups."""
    runs = []
    result = {}
    for size in args.size:
        xvfb, display = start_xvfb(size, args.server_cores)
        try:
            for number, cores in enumerate(args.cores):
                order = ["floor", "show"] if number % 2 == 0 else ["show", "floor"]
                for name in order:
                    run = whole_run(programs[name], probe, display, cores, workdir, name)
                    run.update(program=name, size=size, cores=sorted(cores))
                    runs.append(run)
                    print(f"{name} {size} cores {sorted(cores)}: {run['fps']} fps, "
                          f"{run['missed']} missed, status {run['status']}", file=sys.stderr)
                    if name == "show" and size == "1920x1080" and number == 0:
                        result.update(run)
            if size == args.startup_size:
                cores = args.cores[0]
                times = {"floor": [], "show": []}
                for k in range(args.startups):
                    for name in ("floor", "show"):
                        times[name].append(startup(programs[name], probe, display, cores,
                                                   workdir, f"{name}-{k}"))
                result["startup_runs_ms"] = [round(r, 1) if r else None for r in times["show"]]
                result["startup_ms"] = median(times["show"])
                result["floor_startup_runs_ms"] = [round(r, 1) if r else None
                                                   for r in times["floor"]]
                result["floor_startup_ms"] = median(times["floor"])
                result["startup_cores"] = sorted(cores)
                result["startup_size"] = size
                result["warm_up_ms"] = WARM_UP_MS
        finally:
            xvfb.terminate()
            xvfb.wait()
    result["runs"] = runs
    result.setdefault("status", min((r["status"] for r in runs), default=1))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("probe")
    parser.add_argument("floor")
    parser.add_argument("--out")
    parser.add_argument("--cores", action="append",
                        help="a core set to pin both programs to, as 0,1; may be repeated")
    parser.add_argument("--server-cores", help="cores for the X server, as 2")
    parser.add_argument("--size", action="append", help="a screen size; may be repeated")
    parser.add_argument("--floor-seconds", type=float, default=10,
                        help="how long each run of the floor presents")
    parser.add_argument("--startup-size", default="1920x1080")
    parser.add_argument("--startups", type=int, default=7,
                        help="separate runs to the first frame, of which the median is taken")
    args = parser.parse_args()
    args.cores = [{int(c) for c in cores.split(",")} for cores in (args.cores or ["0,1"])]
    args.server_cores = ({int(c) for c in args.server_cores.split(",")}
                         if args.server_cores else None)
    args.size = args.size or ["1920x1080"]
    if args.server_cores:
        # The script forks the programs and takes the time of their exec: it waits beside the
        # X server, off the measured cores, so that a busy machine does not delay the fork.
        os.sched_setaffinity(0, args.server_cores)
    programs = {"show": [os.path.abspath(args.program)],
                "floor": [os.path.abspath(args.floor), str(args.floor_seconds)]}
    with tempfile.TemporaryDirectory() as workdir:
        result = measure(programs, os.path.abspath(args.probe), args, workdir)
    text = json.dumps(result, indent=2)
    if args.out:
        with open(args.out, "w") as out:
            out.write(text + "\n")
    print(text)
    return 0 if result["status"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
