#!/usr/bin/env python3
"""The real group window under an X server: N live 720p30 H.264 streams of the local test camera in
the application's group view (one window of 1920x1080, one video layer) for 30 s, through
`orlentis-group-bench`. In the same run: (a) N parallel `ffmpeg -threads 1 -i URL -f null -`
decoders, and (b) one ffmpeg that decodes the N inputs, scales each to its tile, stacks them
(xstack) and shows them on the same display (SDL). Prints the figures and the ratios: CPU, peak
memory, frames dropped, paint time p95 and event-loop lateness.

N is 16, or 8 on machines with two cores or fewer. Without a display it runs itself under xvfb-run.
The machine's speed drifts between runs by several per cent here, and the sides run one after the
other: --pairs N runs the group window and (a) N times, alternately, and also gives the median of
their CPU ratios.
Usage: GroupMosaicBenchmark.py --tool build/bin/orlentis-group-bench [--streams N] [--seconds 30] [--pairs N]
"""
import argparse
import json
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from bench_camera import Camera, make_clip
from MosaicPlaybackBenchmark import FPS, ffmpeg_side, run_parallel

WIDTH, HEIGHT = 1920, 1080


def group_side(tool, url, streams, seconds, folder):
    command = [tool, "--tiles", str(streams), "--seconds", str(seconds), "--size", f"{WIDTH}x{HEIGHT}", url]
    [(text, errors, cpu, rss)] = run_parallel([command], folder, "group")
    lines = [line for line in text.splitlines() if line.startswith("{")]
    if not lines:
        sys.exit("orlentis-group-bench printed no result:\n" + errors[-2000:])
    figures = json.loads(lines[-1])
    figures["cpu"] = cpu
    figures["rss"] = rss
    return figures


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
    # Opening sixteen inputs takes a while, but not a minute.
    while process.poll() is None:
        first = progress["first"]
        if time.monotonic() >= (first + seconds if first is not None else started + seconds + 60):
            process.send_signal(signal.SIGINT)
            break
        time.sleep(0.05)
    reader.join()
    first_shown = progress["first"]
    frames, dropped = progress["frame"], progress["drop_frames"]
    _, _, usage = os.wait4(process.pid, 0)
    errors.seek(0)
    text = errors.read()
    errors.close()
    if first_shown is None:
        sys.exit("the stacking ffmpeg showed no frame:\n" + text[-2000:])
    return {"frames": frames, "dropped": dropped, "cpu": usage.ru_utime + usage.ru_stime, "rss": usage.ru_maxrss,
            "opening": first_shown - started}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True, help="the orlentis-group-bench executable")
    parser.add_argument("--streams", type=int, default=16 if (os.cpu_count() or 1) > 2 else 8)
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--pairs", type=int, default=1)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", f"-screen 0 {WIDTH}x{HEIGHT}x24 -nolisten tcp",
                               sys.executable, *sys.argv])
    os.environ["QT_QPA_PLATFORM"] = "xcb"
    os.environ.setdefault("SDL_AUDIODRIVER", "dummy")
    for needed in ("ffmpeg", args.tool):
        if not shutil.which(needed):
            sys.exit(f"{needed} not found")

    folder = tempfile.mkdtemp(prefix="orlentis-group-bench-")
    try:
        clip = make_clip(folder, args.seconds + 20, "1280x720", FPS, "3M", faststart=True)
        pairs = []
        for _ in range(max(1, args.pairs)):
            with Camera(clip) as camera:
                group = group_side(args.tool, camera.url, args.streams, args.seconds, folder)
            with Camera(clip) as camera:
                pairs.append((group, ffmpeg_side(camera.url, args.streams, args.seconds, folder)))
        ours, decoders = pairs[0]
        with Camera(clip) as camera:
            stacked = stacked_side(camera.url, args.streams, args.seconds, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    tiles = ours["tiles"]
    painted = sum(t["framesPainted"] for t in tiles)
    dropped = sum(t["framesDropped"] for t in tiles)
    skipped = sum(t.get("framesSkipped", 0) for t in tiles)
    cpu_a = sum(r["cpu"] for r in decoders)
    rss_a = sum(r["rss"] for r in decoders)
    print(f"{args.streams} x 720p{FPS} H.264 for {args.seconds} s at {WIDTH}x{HEIGHT} on {os.cpu_count()} cores")
    print(f"group window: {ours['streaming']}/{len(tiles)} streaming, painted {painted} pictures "
          f"({painted / len(tiles):.0f} per tile), dropped {dropped} ({skipped} never converted), {ours['paints']} paints, "
          f"paint p95 {ours['paintP95Ms']:.2f} ms (CPU p95 {ours.get('paintCpuP95Ms', 0):.2f} ms), event-loop lateness p95 {ours['latenessP95Ms']:.2f} ms "
          f"(max {ours['latenessMaxMs']:.1f}), CPU {ours['cpu']:.2f} s, peak RSS {ours['rss'] / 1024:.1f} MiB")
    print(f"(a) {args.streams} ffmpeg decoders: decoded {sum(r['shown'] for r in decoders)} frames, "
          f"dropped {sum(r['dropped'] for r in decoders)}, CPU {cpu_a:.2f} s, peak RSS total {rss_a / 1024:.1f} MiB")
    print(f"(b) one stacking ffmpeg: {stacked['frames']} frames shown in {args.seconds} s after "
          f"{stacked['opening']:.1f} s opening its inputs, dropped {stacked['dropped']}, "
          f"CPU {stacked['cpu']:.2f} s, peak RSS {stacked['rss'] / 1024:.1f} MiB")
    print(f"ratio CPU group / (a) = {ours['cpu'] / cpu_a:.2f} (target <= 1.0)")
    if len(pairs) > 1:
        ratios = sorted(group["cpu"] / sum(r["cpu"] for r in side) for group, side in pairs)
        middle = len(ratios) // 2
        median = ratios[middle] if len(ratios) % 2 else (ratios[middle - 1] + ratios[middle]) / 2
        print(f"ratio CPU group / (a) over {len(pairs)} alternating pairs: "
              f"{', '.join(f'{r:.2f}' for r in ratios)}; median {median:.2f} (target <= 1.0)")
    print(f"ratio CPU group / (b) = {ours['cpu'] / stacked['cpu']:.2f} (target <= 0.8)")
    # The sides do not show the same number of pictures (connecting, opening, catching up, falling
    # behind): CPU per tile picture shown compares the work itself.
    per_ours = ours["cpu"] / max(1, painted)
    per_a = cpu_a / max(1, sum(r["shown"] for r in decoders))
    per_b = stacked["cpu"] / max(1, stacked["frames"] * args.streams)
    print(f"CPU per tile picture: group {per_ours * 1e3:.2f} ms, (a) {per_a * 1e3:.2f} ms, (b) {per_b * 1e3:.2f} ms; "
          f"ratios group / (a) = {per_ours / per_a:.2f}, group / (b) = {per_ours / per_b:.2f}")
    print(f"ratio peak memory group / (a) total = {ours['rss'] / rss_a:.2f} (target <= 0.5)")
    print(f"frames dropped by the group window = {dropped} (target 0), of which after the first "
          f"{ours.get('settleSeconds', 0)} s: {ours.get('droppedAfterSettle', -1)}; paint p95 = {ours['paintP95Ms']:.2f} ms (target < 8)")


if __name__ == "__main__":
    main()
