#!/usr/bin/env python3
"""One table of the benchmark results in a directory: each measure against its floor or peer
of the same run, with the goal it is held to. Reads Google Benchmark's JSON (medians when
there were repetitions) and show_bench.py's JSON; a measure whose result is missing reads n/a.

usage: table.py DIR
"""
import json
import os
import sys


def load_benchmarks(directory):
    """name without BM_ and /real_time -> real time in milliseconds, for every JSON file."""
    times = {}
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    for file in sorted(os.listdir(directory)):
        if not file.endswith(".json") or file == "show.json":
            continue
        try:
            with open(os.path.join(directory, file)) as f:
                runs = json.load(f).get("benchmarks", [])
        except (OSError, ValueError):
            continue
        for run in runs:
            # Single runs, or the median of repetitions.
            if run.get("error_occurred") or run.get("aggregate_name", "median") != "median":
                continue
            times[short_name(run.get("run_name", run["name"]))] = (
                run["real_time"] * scale.get(run.get("time_unit", "ns"), 1e-6))
    return times


def short_name(name):
    """BM_HeaviestFrame/1920/1080/real_time -> HeaviestFrame/1920/1080"""
    parts = name.removeprefix("BM_").split("/")
    kept = [p for p in parts if p not in ("real_time", "manual_time") and ":" not in p]
    return "/".join(kept)


def load_show(directory):
    try:
        with open(os.path.join(directory, "show.json")) as f:
            show = json.load(f)
    except (OSError, ValueError):
        return {}
    return show if show.get("status") == 0 else {}


def fmt(value, unit):
    if value is None:
        return "n/a"
    return f"{value:.3g} {unit}".strip() if unit else f"{value:.3g}"


def print_table(header, rows):
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def floor_goal(size, show, floor):
    """The goal of a screen size's row and whether it is met (None: no goal or unknown)."""
    if size == "3840x2160":
        return "60.0 fps, 0 missed", (show["missed"] == 0 and round(show["fps"], 1) >= 60.0
                                      if show["missed"] is not None else None)
    if size == "7680x4320":
        ok = show["fps"] / floor["fps"] >= 0.9 if show["fps"] and floor["fps"] else None
        return ">= 0.9x floor fps", ok
    return "no worse than before", None


def fps(run):
    return f"{run['fps']:.2f}" if run.get("fps") is not None else "n/a"


def floor_rows(show):
    """The show against its floor at each screen size and core set of the same run."""
    runs = show.get("runs", [])
    floors = {(r["size"], tuple(r["cores"])): r for r in runs if r["program"] == "floor"}
    rows = []
    for run in (r for r in runs if r["program"] == "show"):
        key = (run["size"], tuple(run["cores"]))
        floor = floors.get(key)
        if floor is None:
            continue
        ratio = lambda a, b: f"{a / b:.2f}x" if a is not None and b else "n/a"
        goal, met = floor_goal(run["size"], run, floor)
        failed = run["status"] != 0 or floor["status"] != 0
        rows.append((run["size"], str(len(run["cores"])), fps(run), fps(floor),
                     ratio(run["fps"], floor["fps"]), f"{run['missed']} / {floor['missed']}",
                     f"{run['cpu_per_show_second']:.3f} / {floor['cpu_per_show_second']:.3f}",
                     ratio(run["cpu_per_show_second"], floor["cpu_per_show_second"]),
                     f"{run['peak_resident_mb']:.1f} / {floor['peak_resident_mb']:.1f}",
                     ratio(run["peak_resident_mb"], floor["peak_resident_mb"]), goal,
                     "FAILED RUN" if failed else "n/a" if met is None else
                     ("yes" if met else "NO")))
    return rows


def main():
    directory = sys.argv[1]
    t = load_benchmarks(directory)
    show = load_show(directory)
    rows = []  # measure, ours, against, ratio text, goal text, met (None: unknown)

    def ratio(a, b):
        return a / b if a is not None and b else None

    def row(measure, ours, unit, against, ratio_value, ratio_name, goal, met):
        ratio_text = f"{ratio_value:.2f}x {ratio_name}" if ratio_value is not None else "n/a"
        rows.append((measure, fmt(ours, unit), against, ratio_text, goal,
                     "n/a" if met is None else ("yes" if met else "NO")))

    def known(*values):
        return all(v is not None for v in values)

    for w, h, goal in ((1920, 1080, 1.5), (3840, 2160, 5.0)):
        ours = t.get(f"HeaviestFrame/{w}/{h}")
        floor = t.get(f"WriteFrameBytes/{w}/{h}")
        peer = t.get(f"LlvmpipeHeaviestFrame/{w}/{h}")
        row(f"heaviest frame {w}x{h}", ours, "ms", f"goal {goal} ms", ratio(ours, goal),
            "of goal", f"<= {goal} ms", ours <= goal if known(ours) else None)
        row(f"  vs writing its bytes once", ours, "ms", f"floor {fmt(floor, 'ms')}",
            ratio(ours, floor), "floor", "<= 3x", ratio(ours, floor) <= 3 if known(ours, floor)
            else None)
        row(f"  vs llvmpipe, same frame", ours, "ms", f"peer {fmt(peer, 'ms')}",
            ratio(peer, ours), "faster", ">= 15x faster",
            ratio(peer, ours) >= 15 if known(ours, peer) else None)

    present = t.get("Present/1920/1080")
    update = t.get("SurfaceUpdate/1920/1080")
    row("present 1920x1080 (Xvfb)", present, "ms", f"surface update {fmt(update, 'ms')}",
        ratio(present, update), "floor", "<= 0.7 ms",
        present <= 0.7 if known(present) else None)

    cpu = show.get("cpu_per_show_second")
    row("whole show, CPU s per s", cpu, "", "goal 0.15", ratio(cpu, 0.15), "of goal", "<= 0.15",
        cpu <= 0.15 if known(cpu) else None)
    start = show.get("startup_ms")
    row("start-up, exec to 1st frame", start, "ms", "goal 150 ms", ratio(start, 150), "of goal",
        "<= 150 ms", start <= 150 if known(start) else None)
    floor_start = show.get("floor_startup_ms")
    warm_up = show.get("warm_up_ms", 0)
    own_floor = floor_start + warm_up if known(floor_start) else None
    row("  vs its floor", start, "ms", f"floor {fmt(floor_start, 'ms')} + warm-up {warm_up} ms",
        ratio(start, own_floor), "floor", "<= 1.1x",
        ratio(start, own_floor) <= 1.1 if known(start, own_floor) else None)

    peak = show.get("peak_resident_mb")
    row("peak resident size", peak, "MB", "goal 60 MB", ratio(peak, 60), "of goal", "<= 60 MB",
        peak <= 60 if known(peak) else None)

    for measure, ours_name, peer_name, goal in (
            ("PNG, the show's pictures", "ShowPictures/Orvanthe", "ShowPictures/StbImage", 2.0),
            ("PNG, photo 4000x3000", "Photo4000x3000/Orvanthe", "Photo4000x3000/Libpng", 0.6)):
        ours, peer = t.get(ours_name), t.get(peer_name)
        peer_label = peer_name.split("/")[1]
        speed = ratio(peer, ours)
        row(measure, ours, "ms", f"{peer_label} {fmt(peer, 'ms')}", speed, "as fast",
            f">= {goal}x", speed >= goal if known(speed) else None)

    print_table(("measure", "ours", "against", "ratio", "goal", "met"), rows)
    sizes = floor_rows(show)
    if sizes:
        print("\nThe whole show against its floor (a static frame presented at 60 Hz), same screen, "
              "same cores, same run; missed: refreshes that passed without a new frame")
        print_table(("screen", "cores", "show fps", "floor fps", "ratio", "missed show / floor",
                     "CPU s/s show / floor", "ratio", "peak MB show / floor", "ratio", "goal",
                     "met"), sizes)
    if show:
        print(f"\nstart-up runs of the floor {show.get('floor_startup_runs_ms')} ms")
        print(f"show: {show.get('presents')} frames in {show.get('wall_seconds', 0):.1f} s; "
              f"start-up runs {show.get('startup_runs_ms')} ms; in the show the window came at "
              f"{show.get('window_ms')} ms, the audio device was opened at "
              f"{show.get('audio_open_ms')} ms, the first frame at "
              f"{show.get('show_startup_ms')} ms after exec")
    return 0


if __name__ == "__main__":
    sys.exit(main())
