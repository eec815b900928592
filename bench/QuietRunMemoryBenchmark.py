#!/usr/bin/env python3
"""The application left alone with a group window playing: how its memory moves over time.

The application runs on a profile written for it: N live test cameras (a moving ball with AAC
audio, digest authentication) in one group that Auto Start opens, and nothing else happens. Every
--interval seconds it reads the application's resident set, threads and descriptors and prints a
line (also to --samples when given). At the end it prints the slope of the resident set (MB/h, a
least-squares fit over the samples after the first --warmup minutes) and where the growth lies:
the resident set of each kind of mapping (heap, anonymous, files, stacks) at the first sample after
the warm-up and at the end, from /proc/<pid>/smaps. Stop it early with SIGINT or SIGTERM: it
reports what it has.

Without a display it runs itself under xvfb-run and starts openbox there.
Usage: QuietRunMemoryBenchmark.py --app build/bin/orlentis --profile-tool build/bin/orlentis-demo-profile
                                  [--minutes 60] [--tiles 4] [--interval 60] [--warmup 5] [--samples FILE]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from bench_camera import LoadReport
from WindowCycleMemoryBenchmark import GROUP, WIDTH, HEIGHT, status, wait_for, start_group_app, stop_group_app, xdotool


def mapping_kinds(pid):
    """Resident kB per kind of mapping: [heap], anonymous, [stack*], files, other."""
    kinds = {}
    kind = None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            fields = line.split()
            if "-" in fields[0] and ":" not in fields[0]:
                name = fields[5] if len(fields) > 5 else ""
                kind = ("heap" if name == "[heap]" else "anonymous" if not name else
                        "stacks" if name.startswith("[stack") else "files" if name.startswith("/") else name)
            elif fields[0] == "Rss:":
                kinds[kind] = kinds.get(kind, 0) + int(fields[1])
    return kinds


def slope(points):
    """Least-squares slope of (hours, MB) points, MB/h."""
    if len(points) < 2:
        return float("nan")
    mean_x = sum(x for x, _ in points) / len(points)
    mean_y = sum(y for _, y in points) / len(points)
    across = sum((x - mean_x) ** 2 for x, _ in points)
    return sum((x - mean_x) * (y - mean_y) for x, y in points) / across if across else float("nan")


class Stop(Exception):
    pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True, help="the orlentis executable")
    parser.add_argument("--profile-tool", required=True, help="the orlentis-demo-profile executable")
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--tiles", type=int, default=4)
    parser.add_argument("--interval", type=float, default=60, help="seconds between samples")
    parser.add_argument("--warmup", type=float, default=5, help="minutes left out of the slope")
    parser.add_argument("--samples", help="also write the samples to this file")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", f"-screen 0 {WIDTH}x{HEIGHT}x24 -nolisten tcp",
                               sys.executable, *sys.argv])
    for needed in ("openbox", args.app, args.profile_tool):
        if not shutil.which(needed):
            sys.exit(f"{needed} not found")

    def stop(*_):
        raise Stop()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    folder = tempfile.mkdtemp(prefix="orlentis-quiet-bench-")
    samples = open(args.samples, "w") if args.samples else None
    cameras = []
    process = None
    try:
        with LoadReport():
            cameras, environment, group, process = start_group_app(args, folder)
            # Auto Start is off in the written profile: the group opens as a second launch asks.
            subprocess.run([args.app, "--group", group], env=environment, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            if not wait_for(lambda: xdotool("search", "--onlyvisible", "--name", f"^{GROUP}$")):
                sys.exit("the group window did not open")
            print(f"{args.tiles}-tile group window playing, nothing else; a sample every {args.interval:g} s "
                  f"for {args.minutes:g} min", flush=True)
            started = time.monotonic()
            points = []
            baseline = None
            taken = 0
            try:
                while True:
                    minutes = (time.monotonic() - started) / 60
                    if process.poll() is not None:
                        print(f"the application ended with status {process.returncode}", flush=True)
                        break
                    rss, threads, descriptors = status(process.pid)
                    line = f"{minutes:7.2f} min  RSS {rss / 1024:8.1f} MB  {threads} threads  {descriptors} descriptors"
                    print(line, flush=True)
                    if samples:
                        samples.write(line + "\n")
                        samples.flush()
                    if minutes >= args.warmup:
                        points.append((minutes / 60, rss / 1024))
                        if baseline is None:
                            baseline = mapping_kinds(process.pid)
                    if minutes >= args.minutes:
                        break
                    taken += 1
                    time.sleep(max(0.0, started + taken * args.interval - time.monotonic()))
            except Stop:
                print("stopped early", flush=True)
            print(f"RSS slope after the first {args.warmup:g} min: {slope(points):.1f} MB/h over {len(points)} samples",
                  flush=True)
            if baseline is not None and process.poll() is None:
                end = mapping_kinds(process.pid)
                for kind in sorted(set(baseline) | set(end), key=lambda k: -(end.get(k, 0) - baseline.get(k, 0))):
                    change = (end.get(kind, 0) - baseline.get(kind, 0)) / 1024
                    if abs(change) >= 0.1:
                        print(f"  {kind}: {baseline.get(kind, 0) / 1024:.1f} -> {end.get(kind, 0) / 1024:.1f} MB "
                              f"({change:+.1f})", flush=True)
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        stop_group_app(process, cameras)
        manager.terminate()
        manager.wait()
        if samples:
            samples.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
