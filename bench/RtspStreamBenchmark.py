#!/usr/bin/env python3
"""Measures one RTSP stream from the local test camera, against ffmpeg and GStreamer.

1. Receiving: orlentis-stream against ffmpeg -c copy -f null (the least work a client can do with a
   stream) on a pre-encoded 1080p30 H.264 clip: time to the first video frame, CPU per frame and peak
   resident memory over the run, and the ratios orlentis / ffmpeg; target: CPU at most 0.5x.
2. First picture from a key frame: orlentis-stream --play's first painted frame against the first
   decoded frame of ffmpeg (-probesize 32 -analyzeduration 0 -threads 1) and of GStreamer (rtspsrc !
   rtph264depay ! h264parse ! avdec_h264), each from the start of its process; target: at most 0.5x the
   best peer.
3. First picture when joining a live stream mid-GOP (a shared live mount, 1 s GOP): orlentis-stream
   --play's first painted frame against the arrival of the first key frame; target: at most 50 ms after.
4. One stream decoded and painted: orlentis-stream --play (a 640x360 view) against ffmpeg -threads 1
   -f null on a 1080p30 8 Mb/s clip: CPU per frame and peak resident memory over the run; targets:
   CPU at most 1.0x and memory at most 0.6x of that ffmpeg.

Every clip measurement gets a fresh camera, so each client starts at the clip's first key frame.
Every part alternates the clients run by run (the order turns each round), so that the machine's
drift touches all alike. The CPU runs (parts 1 and 4) do the same work on both sides: each client
stops after the same number of video frames (--frames on ours, -frames:v on ffmpeg's), and the
figure compared is CPU per frame; each run's raw wall time, CPU, frames and the load then are
printed, and every pair's ratio. The CPU runs ask ffmpeg for no progress lines but its last, which
only the first-frame runs need. The load is printed at the start and at the end: figures taken on
a busy machine (load above about 3 on 8 cores) are not comparable.
Usage: RtspStreamBenchmark.py --tool build/bin/orlentis-stream [--seconds 30] [--repeat 7]
                              [--pairs 5] [--parts 1,2,3,4]
"""
import argparse
import json
import os
import random
import selectors
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench_camera import Camera, LiveCamera, LoadReport, load_text, make_clip, median_text

FPS = 30
# ffmpeg reports its first frame through a progress line every 10 ms: the first-frame runs need it,
# the CPU runs must not pay for it (they read only the report it writes as it ends).
PROGRESS = ["-progress", "pipe:1", "-stats_period", "0.01"]
LAST_PROGRESS = ["-progress", "pipe:1", "-stats_period", "3600"]


def ffmpeg_client(url, seconds, decoder_options, output_options, progress):
    # Output options go before the output: after it ffmpeg ignores them. A CPU run stops after as
    # many frames as ours, a first-frame run after the time.
    limit = ["-t", str(seconds)] if progress else ["-frames:v", str(seconds * FPS)]
    return (["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-rtsp_transport", "tcp",
             "-probesize", "32", "-analyzeduration", "0", *decoder_options, "-i", url, *output_options,
             *limit] + (PROGRESS if progress else LAST_PROGRESS) + ["-f", "null", "-"])


def ours_limit(seconds, progress):
    # A CPU run ends after the frames ffmpeg's does (the time a cap well above them).
    return ["--seconds", str(seconds)] if progress else ["--seconds", str(seconds * 2 + 10), "--frames", str(seconds * FPS)]


def clients(tool, url, seconds, progress=True):
    """Each client as (command, marker test on a line of the stream it reports on, that stream)."""
    orlentis = [tool, "--transport", "tcp", *ours_limit(seconds, progress), "--mark-first-frame", url]
    ffmpeg = ffmpeg_client(url, seconds, [], ["-c", "copy"], progress)
    return {
        "orlentis-stream": (orlentis, lambda line: line.strip() == "first video frame", "stderr"),
        "ffmpeg": (ffmpeg, lambda line: line.startswith("frame=") and int(line[6:]) > 0, "stdout"),
    }


def picture_clients(tool, url, seconds, progress=True):
    """Clients that decode (and, for orlentis, paint) the stream, as clients() gives them."""
    orlentis = [tool, "--play", "--transport", "tcp", *ours_limit(seconds, progress), "--mark-first-frame", url]
    ffmpeg = ffmpeg_client(url, seconds, ["-threads", "1"], [], progress)
    gstreamer = ["gst-launch-1.0", "-v", "rtspsrc", f"location={url}", "protocols=tcp", "!", "rtph264depay", "!",
                 "h264parse", "!", "avdec_h264", "!", "fakesink", "silent=false", "num-buffers=1"]
    return {
        "orlentis-stream --play": (orlentis, lambda line: line.strip() == "first painted frame", "stderr"),
        "ffmpeg -threads 1": (ffmpeg, lambda line: line.startswith("frame=") and int(line[6:]) > 0, "stdout"),
        "gstreamer avdec_h264": (gstreamer, lambda line: "last-message = chain" in line, "stdout"),
    }


def play(command, is_first_frame, stream, stop_at_first_frame, keep_output=False):
    """Runs one client; returns (seconds to the first frame, CPU seconds, peak RSS in KiB), and with
    keep_output its standard output and its wall time as well. A client that failed ends the benchmark."""
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    output = b""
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
            if keep_output and key.fileobj is process.stdout:
                output += data
            if key.data != "watched" or first is not None:
                continue
            pending += data
            *lines, pending = pending.split(b"\n")
            if any(is_first_frame(line.decode(errors="replace")) for line in lines):
                first = time.monotonic() - started
                if stop_at_first_frame:
                    process.kill()
    _, status, usage = os.wait4(process.pid, 0)
    if not stop_at_first_frame and os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(command[:2])} … failed ({os.waitstatus_to_exitcode(status)})")
    if keep_output:
        return first, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, output, time.monotonic() - started
    return first, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def frames_of(output):
    """The video frames a client handled, from its standard output: our JSON report, or ffmpeg's last
    progress report."""
    text = output.decode(errors="replace")
    for line in reversed(text.splitlines()):
        if line.startswith("{"):
            report = json.loads(line)
            return int(report["video"]["frames"] if "video" in report else report["framesDecoded"])
    frames = [int(line[6:]) for line in text.splitlines() if line.startswith("frame=")]
    return frames[-1] if frames else 0


def cost_pairs(args, clip, make_clients, ours, theirs):
    """CPU seconds, frames and peak RSS of both sides over args.pairs alternating pairs, each run
    with a fresh camera and the same number of frames; prints each run raw and each side's medians,
    and returns the pairs' ratios of CPU per frame and of peak RSS."""
    runs = {ours: [], theirs: []}
    for index in range(args.pairs):
        # Alternate which side goes first, so a drifting machine favours neither.
        for name in (ours, theirs) if index % 2 == 0 else (theirs, ours):
            with Camera(clip) as camera:
                command, is_first, stream = make_clients(args.tool, camera.url, args.seconds, progress=False)[name]
                _, cpu, rss, output, wall = play(command, is_first, stream, stop_at_first_frame=False, keep_output=True)
            frames = frames_of(output)
            if frames < 1:
                sys.exit(f"{name} handled no frame")
            runs[name].append((cpu, rss, frames, wall))
            print(f"  pair {index + 1} {name}: wall {wall:.2f} s, CPU {cpu:.2f} s, {frames} frames, "
                  f"{cpu * 1000 / frames:.3f} ms CPU per frame, peak RSS {rss / 1024:.1f} MiB ({load_text()})", flush=True)
    for name, figures in runs.items():
        print(f"{name}: CPU ms per frame {median_text([cpu * 1000 / frames for cpu, _, frames, _ in figures], 3)}, "
              f"wall s {median_text([wall for *_, wall in figures])}, "
              f"peak RSS MiB {median_text([rss / 1024 for _, rss, _, _ in figures], 1)}", flush=True)
    cpu_ratios = [(a[0] / a[2]) / (b[0] / b[2]) for a, b in zip(runs[ours], runs[theirs])]
    rss_ratios = [a[1] / b[1] for a, b in zip(runs[ours], runs[theirs])]
    return cpu_ratios, rss_ratios


def first_frames(args, clip, make_clients, seconds):
    """Seconds to each client's first frame over args.repeat rounds, every round running each client
    once in an order that turns round by round; prints each round raw. A dict of lists."""
    names = list(make_clients(args.tool, "", seconds))
    runs = {name: [] for name in names}
    for index in range(args.repeat):
        order = names[index % len(names):] + names[:index % len(names)]
        for name in order:
            with Camera(clip) as camera:
                command, is_first, stream = make_clients(args.tool, camera.url, seconds)[name]
                first, _, _ = play(command, is_first, stream, stop_at_first_frame=True)
            if first is None:
                sys.exit(f"{name} showed no frame")
            runs[name].append(first)
        print(f"  round {index + 1}: " + ", ".join(f"{name} {runs[name][-1] * 1000:.0f} ms" for name in names)
              + f" ({load_text()})", flush=True)
    return runs


def receiving(args, folder):
    clip = make_clip(folder, args.seconds + 10, "1920x1080", 30, "6M")
    firsts = first_frames(args, clip, clients, args.seconds)
    for name, runs in firsts.items():
        print(f"{name}: first video frame ms {median_text([r * 1000 for r in runs], 0)}", flush=True)
    pairs = [a / b for a, b in zip(firsts["orlentis-stream"], firsts["ffmpeg"])]
    cpu, rss = cost_pairs(args, clip, clients, "orlentis-stream", "ffmpeg")
    print(f"ratio first frame orlentis / ffmpeg per round = {median_text(pairs)}")
    print(f"ratio CPU per frame orlentis / ffmpeg over {args.pairs} pairs = {median_text(cpu)} (target <= 0.50)")
    print(f"ratio peak RSS orlentis / ffmpeg over {args.pairs} pairs = {median_text(rss)}", flush=True)


def first_picture(args, folder):
    clip = make_clip(folder, 20, "1920x1080", 30, "8M")
    firsts = first_frames(args, clip, picture_clients, 5)
    for name, runs in firsts.items():
        print(f"{name}: first picture ms {median_text([r * 1000 for r in runs], 0)}", flush=True)
    ours = firsts.pop("orlentis-stream --play")
    best = min(firsts, key=lambda name: statistics.median(firsts[name]))
    pairs = [a / b for a, b in zip(ours, firsts[best])]
    print(f"ratio first painted frame orlentis / best peer's first decoded frame ({best}) per round = "
          f"{median_text(pairs)}; of the medians {statistics.median(ours) / statistics.median(firsts[best]):.2f} "
          f"(target <= 0.50)", flush=True)


def live_join(args):
    # 1 s GOP at 30 fps; each join lands at a random point of it.
    delays = []
    with LiveCamera(["--width", "1280", "--height", "720", "--fps", "30", "--gop", "30"]) as camera:
        # Warm the shared mount so that joins find it running.
        play([args.tool, "--transport", "tcp", "--seconds", "2", camera.url], lambda line: False, "stderr", False)
        for _ in range(max(args.repeat, 5)):
            time.sleep(random.uniform(0.0, 1.0))
            command = [args.tool, "--play", "--transport", "tcp", "--seconds", "3", camera.url]
            _, _, _, output, _ = play(command, lambda line: False, "stderr", False, keep_output=True)
            figures = json.loads(output.decode() or "{}")
            if "firstFramePaintedMs" not in figures or "firstKeyFrameReceivedMs" not in figures:
                sys.exit("orlentis-stream --play showed no picture of the live stream")
            delays.append((figures["firstKeyFrameReceivedMs"], figures["firstFramePaintedMs"]))
    for key, painted in delays:
        print(f"  joined: first key frame {key:.0f} ms, first painted frame {painted:.0f} ms, "
              f"after the key frame {painted - key:.0f} ms")
    worst = max(painted - key for key, painted in delays)
    median = statistics.median(painted - key for key, painted in delays)
    print(f"first painted frame after the first key frame when joining mid-GOP: median {median:.0f} ms, "
          f"worst {worst:.0f} ms (target <= 50 ms)", flush=True)


def stream_cost(args, folder):
    clip = make_clip(folder, args.seconds + 10, "1920x1080", 30, "8M")
    cpu, rss = cost_pairs(args, clip, picture_clients, "orlentis-stream --play", "ffmpeg -threads 1")
    print(f"ratio decode and paint CPU per frame orlentis / ffmpeg -threads 1 over {args.pairs} pairs = "
          f"{median_text(cpu)} (target <= 1.00)")
    print(f"ratio decode and paint peak RSS orlentis / ffmpeg -threads 1 over {args.pairs} pairs = "
          f"{median_text(rss)} (target <= 0.60)", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True, help="the orlentis-stream executable")
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--repeat", type=int, default=7, help="first-frame runs per client (median)")
    parser.add_argument("--pairs", type=int, default=5, help="alternating CPU and memory runs per side (median)")
    parser.add_argument("--parts", default="1,2,3,4", help="which measurements to run, of 1 to 4")
    args = parser.parse_args()
    for needed in ("ffmpeg", "gst-launch-1.0", args.tool):
        if not shutil.which(needed):
            sys.exit(f"{needed} not found")
    parts = {int(part) for part in args.parts.split(",")}

    folder = tempfile.mkdtemp(prefix="orlentis-rtsp-bench-")
    try:
        with LoadReport():
            if 1 in parts:
                print("== receiving one stream", flush=True)
                receiving(args, folder)
            if 2 in parts:
                print("== first picture from a key frame", flush=True)
                first_picture(args, folder)
            if 3 in parts:
                print("== first picture joining a live stream mid-GOP", flush=True)
                live_join(args)
            if 4 in parts:
                print("== one stream decoded and painted", flush=True)
                stream_cost(args, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
