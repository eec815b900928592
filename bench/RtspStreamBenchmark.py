#!/usr/bin/env python3
"""Plays a pre-encoded 1080p30 H.264 clip from the local test camera with orlentis-stream and with
ffmpeg (-c copy -f null, the least work a client can do with a stream) and prints, per client, time to
first video frame, CPU seconds and peak resident memory over 30 s, then the ratios orlentis / ffmpeg.

Every measurement gets a fresh camera, so each client starts at the clip's first key frame.
Usage: RtspStreamBenchmark.py --tool build/bin/orlentis-stream [--seconds 30] [--repeat 3]
"""
import argparse
import os
import selectors
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench_camera import Camera, make_clip



def clients(tool, url, seconds):
    """Each client as (command, marker test on a line of the stream it reports on, that stream)."""
    orlentis = [tool, "--transport", "tcp", "--seconds", str(seconds), "--mark-first-frame", url]
    ffmpeg = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-rtsp_transport", "tcp",
              "-probesize", "32", "-analyzeduration", "0", "-i", url, "-c", "copy", "-f", "null", "-",
              "-t", str(seconds), "-progress", "pipe:1", "-stats_period", "0.01"]
    return {
        "orlentis-stream": (orlentis, lambda line: line.strip() == "first video frame", "stderr"),
        "ffmpeg": (ffmpeg, lambda line: line.startswith("frame=") and int(line[6:]) > 0, "stdout"),
    }


def play(command, is_first_frame, stream, stop_at_first_frame):
    """Runs one client; returns (seconds to the first frame, CPU seconds, peak RSS in KiB)."""
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    watched = process.stdout if stream == "stdout" else process.stderr
    other = process.stderr if stream == "stdout" else process.stdout
    first = None
    selector = selectors.DefaultSelector()
    selector.register(watched, selectors.EVENT_READ, "watched")
    selector.register(other, selectors.EVENT_READ, "other")
    pending = b""
    open_streams = 2
    while open_streams:
        for key, _ in selector.select():
            data = os.read(key.fileobj.fileno(), 65536)
            if not data:
                selector.unregister(key.fileobj)
                open_streams -= 1
                continue
            if key.data != "watched" or first is not None:
                continue
            pending += data
            *lines, pending = pending.split(b"\n")
            if any(is_first_frame(line.decode(errors="replace")) for line in lines):
                first = time.monotonic() - started
                if stop_at_first_frame:
                    process.kill()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = status
    return first, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True, help="the orlentis-stream executable")
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--repeat", type=int, default=3, help="first-frame runs per client (median)")
    args = parser.parse_args()
    for needed in ("ffmpeg", args.tool):
        if not shutil.which(needed):
            sys.exit(f"{needed} not found")

    folder = tempfile.mkdtemp(prefix="orlentis-rtsp-bench-")
    try:
        clip = make_clip(folder, args.seconds + 10, "1920x1080", 30, "6M")
        results = {}
        for name in ("orlentis-stream", "ffmpeg"):
            firsts = []
            for _ in range(args.repeat):
                with Camera(clip) as camera:
                    command, is_first, stream = clients(args.tool, camera.url, args.seconds)[name]
                    first, _, _ = play(command, is_first, stream, stop_at_first_frame=True)
                    if first is None:
                        sys.exit(f"{name} received no video frame")
                    firsts.append(first)
            with Camera(clip) as camera:
                command, is_first, stream = clients(args.tool, camera.url, args.seconds)[name]
                _, cpu, rss = play(command, is_first, stream, stop_at_first_frame=False)
            results[name] = (statistics.median(firsts), cpu, rss)
            print(f"{name}: first video frame {results[name][0] * 1000:.0f} ms (median of {args.repeat}), "
                  f"CPU {cpu:.2f} s over {args.seconds} s, peak RSS {rss / 1024:.1f} MiB", flush=True)
        ours, theirs = results["orlentis-stream"], results["ffmpeg"]
        print(f"ratio first frame orlentis / ffmpeg = {ours[0] / theirs[0]:.2f}")
        print(f"ratio CPU seconds orlentis / ffmpeg = {ours[1] / theirs[1]:.2f}")
        print(f"ratio peak RSS orlentis / ffmpeg = {ours[2] / theirs[2]:.2f}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
