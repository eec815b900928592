#!/usr/bin/env python3
"""The real group window under an X server: N live 720p30 H.264 streams of the local test camera in
the application's group view (one window of 1920x1080, one video layer) for 30 s, through
`orlentis-group-bench`. In the same run: (a) N parallel `ffmpeg -threads 1 -i URL -f null -`
decoders, and (b) one ffmpeg that decodes the N inputs, scales each to its tile, stacks them
(xstack) and shows them on the same display (SDL). Prints the figures and the ratios: CPU, peak
memory, frames dropped, paint time p95 and event-loop lateness.

N is 16, or 8 on machines with two cores or fewer. Without a display it runs itself under xvfb-run.
Usage: GroupMosaicBenchmark.py --tool build/bin/orlentis-group-bench [--streams N] [--seconds 30]
"""
import argparse
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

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
    columns = math.ceil(math.sqrt(streams))
    rows = math.ceil(streams / columns)
    width, height = WIDTH // columns, HEIGHT // rows
    scales = ";".join(f"[{i}:v]scale={width}:{height}[v{i}]" for i in range(streams))
    layout = "|".join(f"{(i % columns) * width}_{(i // columns) * height}" for i in range(streams))
    inputs = "".join(f"[v{i}]" for i in range(streams))
    command = ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error"]
    for _ in range(streams):
        command += ["-rtsp_transport", "tcp", "-i", url]
    command += ["-filter_complex", f"{scales};{inputs}xstack=inputs={streams}:layout={layout}:fill=black[out]",
                "-map", "[out]", "-f", "sdl2", "orlentis-bench", "-progress", "pipe:1"]
    [(text, errors, cpu, rss)] = run_parallel([command], folder, "stacked", interrupt_after=seconds)
    frames = re.findall(r"^frame=(\d+)", text, re.MULTILINE)
    drops = re.findall(r"^drop_frames=(\d+)", text, re.MULTILINE)
    if not frames:
        sys.exit("the stacking ffmpeg reported no frames:\n" + errors[-2000:])
    return {"frames": int(frames[-1]), "dropped": int(drops[-1]) if drops else 0, "cpu": cpu, "rss": rss}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True, help="the orlentis-group-bench executable")
    parser.add_argument("--streams", type=int, default=16 if (os.cpu_count() or 1) > 2 else 8)
    parser.add_argument("--seconds", type=int, default=30)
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
        with Camera(clip) as camera:
            ours = group_side(args.tool, camera.url, args.streams, args.seconds, folder)
        with Camera(clip) as camera:
            decoders = ffmpeg_side(camera.url, args.streams, args.seconds, folder)
        with Camera(clip) as camera:
            stacked = stacked_side(camera.url, args.streams, args.seconds, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    tiles = ours["tiles"]
    painted = sum(t["framesPainted"] for t in tiles)
    dropped = sum(t["framesDropped"] for t in tiles)
    cpu_a = sum(r["cpu"] for r in decoders)
    rss_a = sum(r["rss"] for r in decoders)
    print(f"{args.streams} x 720p{FPS} H.264 for {args.seconds} s at {WIDTH}x{HEIGHT} on {os.cpu_count()} cores")
    print(f"group window: {ours['streaming']}/{len(tiles)} streaming, painted {painted} pictures "
          f"({painted / len(tiles):.0f} per tile), dropped {dropped}, {ours['paints']} paints, "
          f"paint p95 {ours['paintP95Ms']:.2f} ms, event-loop lateness p95 {ours['latenessP95Ms']:.2f} ms "
          f"(max {ours['latenessMaxMs']:.1f}), CPU {ours['cpu']:.2f} s, peak RSS {ours['rss'] / 1024:.1f} MiB")
    print(f"(a) {args.streams} ffmpeg decoders: decoded {sum(r['shown'] for r in decoders)} frames, "
          f"dropped {sum(r['dropped'] for r in decoders)}, CPU {cpu_a:.2f} s, peak RSS total {rss_a / 1024:.1f} MiB")
    print(f"(b) one stacking ffmpeg: {stacked['frames']} frames shown, dropped {stacked['dropped']}, "
          f"CPU {stacked['cpu']:.2f} s, peak RSS {stacked['rss'] / 1024:.1f} MiB")
    print(f"ratio CPU group / (a) = {ours['cpu'] / cpu_a:.2f} (target <= 1.0)")
    print(f"ratio CPU group / (b) = {ours['cpu'] / stacked['cpu']:.2f} (target <= 0.8)")
    print(f"ratio peak memory group / (a) total = {ours['rss'] / rss_a:.2f} (target <= 0.5)")
    print(f"frames dropped by the group window = {dropped} (target 0); paint p95 = {ours['paintP95Ms']:.2f} ms (target < 8)")


if __name__ == "__main__":
    main()
