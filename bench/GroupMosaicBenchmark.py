#!/usr/bin/env python3
"""The real group window under an X server: N live 30 fps H.264 streams (720p unless --size says
otherwise) of the local test camera in the application's group view (one window of 1920x1080, one video layer) for 30 s, through
`orlentis-group-bench`. In the same run: (a) N parallel `ffmpeg -threads 1 -i URL -f null -`
decoders, and (b) one ffmpeg that decodes the N inputs, scales each to its tile, stacks them
(xstack) and shows them on the same display (SDL). Prints the figures and the ratios: CPU, peak
memory, frames dropped, paint time p95 and event-loop lateness.

N (--tiles) is 16, or 8 on machines with two cores or fewer. It runs on an Xvfb of its own (from
display :70), whose CPU over each run (its /proc/<pid>/stat) counts on the side that ran: the
painting the group window asks of the X server is the window's cost. The machine's speed drifts
between runs by several per cent, and the sides run one after the other: --pairs N (5 unless given)
runs the group window and (a) N times, alternating which goes first, each with a fresh camera, and
the ratios are the medians over the pairs. One process against N pays start-up once against N
times: the CPU per picture compared is that of the pictures a --seconds run shows beyond a
--short-seconds run of the same side (the difference of two run lengths), so start-up, connecting
and probing cancel out; (a) probes as little as our tool's peers do elsewhere (-probesize 32
-analyzeduration 0). Every pair prints both sides' raw figures and the load. The load is printed at
the start and at the end: figures taken on a busy machine (load above about 3 on 8 cores) are not
comparable.
Usage: GroupMosaicBenchmark.py --tool build/bin/orlentis-group-bench [--tiles N] [--size 1280x720]
                               [--seconds 30] [--short-seconds 10] [--pairs 5] [--no-stacked] [--window-only]
                               [--display 70] [--displays 30]
"""
import argparse
import json
import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from bench_camera import Camera, LoadReport, XServer, load_text, make_clip, median_text
from MosaicPlaybackBenchmark import FPS, ffmpeg_side, per_picture, run_parallel

WIDTH, HEIGHT = 1920, 1080


def group_side(tool, url, streams, seconds, folder, xserver):
    command = [tool, "--tiles", str(streams), "--seconds", str(seconds), "--size", f"{WIDTH}x{HEIGHT}", url]
    x_before = xserver.cpu()
    [(text, errors, cpu, rss, wall)] = run_parallel([command], folder, "group")
    lines = [line for line in text.splitlines() if line.startswith("{")]
    if not lines:
        sys.exit("orlentis-group-bench printed no result:\n" + errors[-2000:])
    figures = json.loads(lines[-1])
    figures["process_cpu"] = cpu
    figures["x_cpu"] = xserver.cpu() - x_before
    # The X server's work for the window is the window's.
    figures["cpu"] = cpu + figures["x_cpu"]
    figures["rss"] = rss
    figures["wall"] = wall
    figures["painted"] = sum(t["framesPainted"] for t in figures["tiles"])
    print(f"  group window over {seconds} s: wall {wall:.2f} s, CPU {cpu:.2f} s + X server {figures['x_cpu']:.2f} s, "
          f"{figures['painted']} pictures painted ({load_text()})", flush=True)
    return figures


def decoders_side(url, streams, seconds, folder, xserver):
    x_before = xserver.cpu()
    rows = ffmpeg_side(url, streams, seconds, folder)
    # Nothing of theirs draws, but the same books are kept on both sides.
    return {"rows": rows, "x_cpu": xserver.cpu() - x_before, "cpu": sum(r["cpu"] for r in rows) + xserver.cpu() - x_before,
            "painted": sum(r["shown"] for r in rows), "rss": sum(r["rss"] for r in rows)}


def stacked_side(url, streams, seconds, folder):
    """The stacking ffmpeg plays for `seconds` from its first shown frame: it opens its inputs one
    after another (about a second each with probing cut short), and a window that ended before
    they were all open would compare nothing. Returns its figures and how long opening took."""
    columns = math.ceil(math.sqrt(streams))
    rows = math.ceil(streams / columns)
    width, height = WIDTH // columns, HEIGHT // rows
    scales = ";".join(f"[{i}:v]scale={width}:{height}[v{i}]" for i in range(streams))
    layout = "|".join(f"{(i % columns) * width}_{(i // columns) * height}" for i in range(streams))
    inputs = "".join(f"[v{i}]" for i in range(streams))
    command = ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error"]
    for _ in range(streams):
        # The stream's parameter sets are in the camera's SDP: no need to read seconds of it first.
        command += ["-probesize", "32", "-analyzeduration", "0", "-rtsp_transport", "tcp", "-i", url]
    command += ["-filter_complex", f"{scales};{inputs}xstack=inputs={streams}:layout={layout}:fill=black[out]",
                "-map", "[out]", "-f", "sdl2", "orlentis-bench", "-stats_period", "0.25", "-progress", "pipe:1"]
    errors = open(os.path.join(folder, "stacked.err"), "w+")
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=errors, stdin=subprocess.DEVNULL, text=True)
    progress = {"frame": 0, "drop_frames": 0, "first": None}

    def read():
        for line in process.stdout:
            key, _, value = line.strip().partition("=")
            if key in ("frame", "drop_frames") and value.isdigit():
                progress[key] = int(value)
                if key == "frame" and progress["frame"] > 0 and progress["first"] is None:
                    progress["first"] = time.monotonic()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    # Opening sixteen inputs takes a while, but not a minute. Reaped here with wait4 (not poll(),
    # which would reap it first and lose its resource usage) whether it ends by itself or by SIGINT.
    usage = None
    while usage is None:
        pid, status, finished = os.wait4(process.pid, os.WNOHANG)
        if pid:
            usage = finished
            process.returncode = os.waitstatus_to_exitcode(status)
            break
        first = progress["first"]
        if time.monotonic() >= (first + seconds if first is not None else started + seconds + 60):
            process.send_signal(signal.SIGINT)
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
            break
        time.sleep(0.05)
    reader.join()
    first_shown = progress["first"]
    frames, dropped = progress["frame"], progress["drop_frames"]
    errors.seek(0)
    text = errors.read()
    errors.close()
    if first_shown is None:
        print("(b) the stacking ffmpeg showed no frame: " + text[-500:].strip(), flush=True)
        return None
    return {"frames": frames, "dropped": dropped, "cpu": usage.ru_utime + usage.ru_stime, "rss": usage.ru_maxrss,
            "opening": first_shown - started}


def report_pair(number, group, decoders):
    decoders = decoders["rows"]
    tiles = group["tiles"]
    painted = sum(t["framesPainted"] for t in tiles)
    dropped = sum(t["framesDropped"] for t in tiles)
    skipped = sum(t.get("framesSkipped", 0) for t in tiles)
    cpu_a = sum(r["cpu"] for r in decoders)
    rss_a = sum(r["rss"] for r in decoders)
    print(f"pair {number}: group window: {group['streaming']}/{len(tiles)} streaming, painted {painted} pictures "
          f"({painted / len(tiles):.0f} per tile), dropped {dropped} ({skipped} never converted; after the first "
          f"{group.get('settleSeconds', 0)} s: {group.get('droppedAfterSettle', -1)}), {group['paints']} paints, "
          f"paint p95 {group['paintP95Ms']:.2f} ms (CPU p95 {group.get('paintCpuP95Ms', 0):.2f} ms), event-loop "
          f"lateness p95 {group['latenessP95Ms']:.2f} ms (max {group['latenessMaxMs']:.1f}), CPU {group['process_cpu']:.2f} s "
          f"+ X server {group['x_cpu']:.2f} s, "
          f"peak RSS {group['rss'] / 1024:.1f} MiB")
    print(f"pair {number}: (a) {len(decoders)} ffmpeg decoders: decoded {sum(r['shown'] for r in decoders)} frames, "
          f"dropped {sum(r['dropped'] for r in decoders)}, CPU {cpu_a:.2f} s, peak RSS total {rss_a / 1024:.1f} MiB",
          flush=True)


def window_only(args, clip, folder, xserver):
    """The group window alone, --pairs runs: what the drop, paint and share targets ask, without the
    anchor's N processes loading the machine between the runs."""
    runs = []
    for number in range(1, max(1, args.pairs) + 1):
        with Camera(clip) as camera:
            group = group_side(args.tool, camera.url, args.tiles, args.seconds, folder, xserver)
        runs.append(group)
        print(f"run {number}: {group['streaming']}/{len(group['tiles'])} streaming, painted {group['painted']}, dropped after "
              f"the first {group.get('settleSeconds', 0)} s {group.get('droppedAfterSettle', -1)}, paint p95 "
              f"{group['paintP95Ms']:.2f} ms, event-loop lateness p95 {group['latenessP95Ms']:.2f} ms, process "
              f"{whole_run_share(group, args):.0f} % of the machine over the whole run, {settled_share(group):.0f} % after "
              f"the first {group.get('settleSeconds', 0)} s ({load_text()})", flush=True)
    print(f"frames dropped after the first {runs[0].get('settleSeconds', 0)} s = "
          f"{', '.join(str(g.get('droppedAfterSettle', -1)) for g in runs)} (target 0); paint p95 ms "
          f"{median_text([g['paintP95Ms'] for g in runs])} (target <= 2); share of the machine: the window's process "
          f"after the first {runs[0].get('settleSeconds', 0)} s {median_text([settled_share(g) for g in runs], 0)} % "
          f"(target < 65), over the whole run with its start and exit "
          f"{median_text([whole_run_share(g, args) for g in runs], 0)} %")


def whole_run_share(group, args):
    """The process's CPU from its start to its exit, over the run's length, in per cent of the machine."""
    return 100 * group["process_cpu"] / args.seconds / os.cpu_count()


def settled_share(group):
    """The same over the window the drops are counted in: after every session connected and decoded."""
    seconds = group.get("secondsAfterSettle") or 0
    return 100 * group.get("cpuSecondsAfterSettle", 0) / seconds / os.cpu_count() if seconds else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True, help="the orlentis-group-bench executable")
    parser.add_argument("--tiles", "--streams", dest="tiles", type=int, default=16 if (os.cpu_count() or 1) > 2 else 8)
    parser.add_argument("--size", default="1280x720", help="the streams' picture size, WxH")
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--short-seconds", type=int, default=10,
                        help="the shorter run whose CPU and pictures are subtracted (0: none, whole runs compared)")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--display", type=int, default=70, help="the first X display number to try")
    parser.add_argument("--displays", type=int, default=30, help="how many display numbers to try")
    parser.add_argument("--no-stacked", action="store_true", help="leave out (b), the stacking ffmpeg")
    parser.add_argument("--window-only", action="store_true",
                        help="run only the group window, --pairs times: its drops, paint time and share of the machine")
    args = parser.parse_args()
    try:
        width, height = (int(n) for n in args.size.lower().split("x"))
    except ValueError:
        sys.exit("--size takes WxH, as 1280x720")
    os.environ["QT_QPA_PLATFORM"] = "xcb"
    os.environ.setdefault("SDL_AUDIODRIVER", "dummy")
    for needed in ("ffmpeg", args.tool):
        if not shutil.which(needed):
            sys.exit(f"{needed} not found")

    folder = tempfile.mkdtemp(prefix="orlentis-group-bench-")
    # 3 Mb/s at 720p, in proportion to the pixels elsewhere.
    bitrate = f"{max(300, round(3000 * width * height / (1280 * 720)))}k"
    try:
        with LoadReport(), XServer(WIDTH, HEIGHT, first=args.display, count=args.displays) as xserver:
            print(f"{args.tiles} x {width}x{height} {FPS} fps H.264 for {args.seconds} s in a {WIDTH}x{HEIGHT} "
                  f"window on {os.cpu_count()} cores", flush=True)
            clip = make_clip(folder, args.seconds + 20, f"{width}x{height}", FPS, bitrate, faststart=True)
            if args.window_only:
                window_only(args, clip, folder, xserver)
                return
            pairs, per_picture_pairs = [], []
            for number in range(1, max(1, args.pairs) + 1):
                # Alternate which side goes first, so a drifting machine favours neither; the short
                # runs go the other way round.
                order = ("group", "decoders") if number % 2 else ("decoders", "group")
                lengths = [args.seconds] + ([args.short_seconds] if args.short_seconds else [])
                runs = {}
                for length, sides in zip(lengths, (order, order[::-1])):
                    for side in sides:
                        with Camera(clip) as camera:
                            run = group_side if side == "group" else lambda *a: decoders_side(*a[1:])
                            runs[side, length] = run(args.tool, camera.url, args.tiles, length, folder, xserver)
                group, decoders = runs["group", args.seconds], runs["decoders", args.seconds]
                report_pair(number, group, decoders)
                short = args.short_seconds or None
                figures = lambda side, length: (runs[side, length]["cpu"], runs[side, length]["painted"]) if (side, length) in runs else None
                ours, theirs = (per_picture(figures(side, args.seconds), figures(side, short)) for side in ("group", "decoders"))
                print(f"pair {number}: CPU ms per picture (X server counted) group {ours * 1000:.3f}, (a) {theirs * 1000:.3f}, "
                      f"ratio {ours / theirs:.2f}", flush=True)
                pairs.append((group, decoders))
                per_picture_pairs.append(ours / theirs)
            stacked = None
            if not args.no_stacked:
                with Camera(clip) as camera:
                    x_before = xserver.cpu()
                    stacked = stacked_side(camera.url, args.tiles, args.seconds, folder)
                    if stacked:
                        # Its window is on our X server too.
                        stacked["cpu"] += xserver.cpu() - x_before
            if stacked:
                print(f"(b) one stacking ffmpeg: {stacked['frames']} frames shown in {args.seconds} s after "
                      f"{stacked['opening']:.1f} s opening its inputs, dropped {stacked['dropped']}, "
                      f"CPU {stacked['cpu']:.2f} s, peak RSS {stacked['rss'] / 1024:.1f} MiB")

            how = (f"the {args.seconds} s runs beyond the {args.short_seconds} s runs" if args.short_seconds
                   else f"the whole {args.seconds} s runs")
            print(f"ratio CPU group (X server counted) / (a) over {len(pairs)} pairs = "
                  f"{median_text([g['cpu'] / d['cpu'] for g, d in pairs])}")
            print(f"ratio CPU per tile picture group (X server counted) / (a), over {how}, {len(pairs)} pairs = "
                  f"{median_text(per_picture_pairs)} (target <= 0.9)")
            print(f"ratio peak memory group / (a) total over {len(pairs)} pairs = "
                  f"{median_text([g['rss'] / d['rss'] for g, d in pairs])} (target <= 0.3)")
            group_cpu = statistics.median(g["cpu"] for g, _ in pairs)
            group_painted = statistics.median(sum(t["framesPainted"] for t in g["tiles"]) for g, _ in pairs)
            if stacked:
                print(f"ratio CPU group (median) / (b) = {group_cpu / stacked['cpu']:.2f}; CPU per tile picture "
                      f"group / (b) = {(group_cpu / max(1, group_painted)) / (stacked['cpu'] / max(1, stacked['frames'] * args.tiles)):.2f}")
            print(f"share of the machine: group window's process {median_text([100 * g['process_cpu'] / args.seconds / os.cpu_count() for g, _ in pairs], 0)} % "
                  f"(target < 65), with the X server {median_text([100 * g['cpu'] / args.seconds / os.cpu_count() for g, _ in pairs], 0)} %")
            print(f"frames dropped by the group window after the first {pairs[0][0].get('settleSeconds', 0)} s = "
                  f"{', '.join(str(g.get('droppedAfterSettle', -1)) for g, _ in pairs)} (target 0); paint p95 ms = "
                  f"{median_text([g['paintP95Ms'] for g, _ in pairs])} (target <= 2)")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
