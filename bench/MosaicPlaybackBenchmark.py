#!/usr/bin/env python3
"""A mosaic of N live 720p30 H.264 streams from the local test camera, played for 30 s through the
application's playback path as the application plays a camera group: one `orlentis-stream --play
--tiles N` process, one 1920x1080 offscreen window of N tiles, each tile its own session, view
model, render pipeline and display view. In the same run, N parallel `ffmpeg -threads 1 ... -f null`
decoders play the same camera. Prints per stream: pictures shown (ffmpeg: decoded), frames dropped,
CPU seconds and peak resident memory (the mosaic's process figures divided by N; ffmpeg's per
process), then the ratios playback / ffmpeg.

N is 16, or 8 on machines with two cores or fewer. Each side gets a fresh camera, so both start at
the clip's first key frame; the N clients of one side share the camera's single media pipeline.
The window is offscreen: its painting is the process's own CPU (no X server works for it).
One process against N pays start-up once against N times: the CPU per picture compared is that of
the pictures a --seconds run shows beyond a --short-seconds run of the same side (the difference of
two run lengths), so start-up, connecting and probing cancel out; the decoders probe as little as
our tool's peers do elsewhere (-probesize 32 -analyzeduration 0). Every round prints both sides'
raw figures (wall time, CPU, pictures) with the load, and its ratios.
Usage: MosaicPlaybackBenchmark.py --tool build/bin/orlentis-stream [--streams N] [--seconds 30]
                                  [--short-seconds 10] [--rounds 5]
"""
import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from bench_camera import Camera, LoadReport, load_text, make_clip, median_text

FPS = 30
STAGGER = 0.1


def run_parallel(commands, folder, name, interrupt_after=None):
    """Starts every command at once, interrupting them after that many seconds when given; returns per
    command (stdout text, stderr text, CPU s, peak RSS KiB, wall s)."""
    running = []
    for index, command in enumerate(commands):
        out = open(os.path.join(folder, f"{name}-{index}.out"), "w+")
        err = open(os.path.join(folder, f"{name}-{index}.err"), "w+")
        started = time.monotonic()
        running.append((subprocess.Popen(command, stdout=out, stderr=err, stdin=subprocess.DEVNULL), out, err, started))
        # Starts a little apart, so the camera does not get every SETUP in the same instant.
        time.sleep(STAGGER)
    if interrupt_after is not None:
        for process, _, _, started in running:
            time.sleep(max(0.0, started + interrupt_after - time.monotonic()))
            process.send_signal(signal.SIGINT)
    results = []
    for process, out, err, _ in running:
        # wait4 gives this child's own usage, not the sum over all children.
        _, _, usage = os.wait4(process.pid, 0)
        wall = time.monotonic() - started
        out.seek(0)
        err.seek(0)
        results.append((out.read(), err.read(), usage.ru_utime + usage.ru_stime, usage.ru_maxrss, wall))
        out.close()
        err.close()
    return results


def playback_side(tool, url, streams, seconds, folder):
    command = [tool, "--play", "--tiles", str(streams), "--seconds", str(seconds), url]
    [(text, errors, cpu, rss, wall)] = run_parallel([command], folder, "playback")
    lines = [line for line in text.splitlines() if line.startswith("{")]
    if not lines:
        sys.exit("orlentis-stream printed no result:\n" + errors[-2000:])
    figures = json.loads(lines[-1])
    tiles = figures.get("tiles", [figures])
    print(f"  playback process over {seconds} s: wall {wall:.2f} s, CPU {cpu:.2f} s, "
          f"{sum(tile['framesPainted'] for tile in tiles)} pictures painted, peak RSS {rss / 1024:.1f} MiB for "
          f"{len(tiles)} tiles ({load_text()})", flush=True)
    return [{"shown": tile["framesPainted"], "decoded": tile["framesDecoded"], "dropped": tile["framesDropped"],
             "status": tile["status"], "recoveries": tile["recoveries"], "cpu": cpu / len(tiles),
             "rss": rss / len(tiles), "wall": wall} for tile in tiles]


def ffmpeg_side(url, streams, seconds, folder):
    # Stopped by wall clock like the playback, so both sides spend their connection time in the window.
    # The frame count comes from the progress report ffmpeg writes as it ends; one every 10 s on the
    # way costs nothing worth counting. The stream's parameter sets are in the camera's SDP: the
    # decoders probe no more of it than our tool's peers do elsewhere (-probesize 32 -analyzeduration 0).
    command = ["ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-rtsp_transport", "tcp",
               "-probesize", "32", "-analyzeduration", "0", "-threads", "1", "-i", url, "-progress", "pipe:1",
               "-stats_period", "10", "-f", "null", "-"]
    rows = []
    for text, errors, cpu, rss, wall in run_parallel([command] * streams, folder, "ffmpeg", interrupt_after=seconds):
        frames = re.findall(r"^frame=(\d+)", text, re.MULTILINE)
        drops = re.findall(r"^drop_frames=(\d+)", text, re.MULTILINE)
        if not frames:
            sys.exit("an ffmpeg decoder reported no frames:\n" + errors[-2000:])
        rows.append({"shown": int(frames[-1]), "dropped": int(drops[-1]) if drops else 0, "cpu": cpu, "rss": rss,
                     "wall": wall})
    print(f"  {streams} ffmpeg decoders over {seconds} s: wall {statistics.mean(r['wall'] for r in rows):.2f} s "
          f"(mean), CPU {sum(r['cpu'] for r in rows):.2f} s, {sum(r['shown'] for r in rows)} frames decoded, "
          f"peak RSS total {sum(r['rss'] for r in rows) / 1024:.1f} MiB ({load_text()})", flush=True)
    return rows


def per_picture(long, short):
    """CPU per picture of the pictures a long run shows beyond a short one of the same side, from
    (CPU s, pictures) of each: start-up, connecting and probing, paid once by one process and N
    times by N, cancel out. Without a short run (None), over the whole long run."""
    cpu, pictures = (long[0] - short[0], long[1] - short[1]) if short else long
    return cpu / pictures if pictures > 0 else float("nan")


def report(args, ours, theirs, ours_short=None, theirs_short=None):
    expected = args.seconds * FPS
    print(f"{args.streams} x 720p{FPS} H.264 for {args.seconds} s on {os.cpu_count()} cores "
          f"(at most {expected} frames per stream)")
    for name, rows in (("playback", ours), ("ffmpeg", theirs)):
        print(f"{name}: per stream mean shown {statistics.mean(r['shown'] for r in rows):.0f} frames "
              f"(min {min(r['shown'] for r in rows)}), dropped {statistics.mean(r['dropped'] for r in rows):.1f}, "
              f"CPU {statistics.mean(r['cpu'] for r in rows):.2f} s, "
              f"peak RSS {statistics.mean(r['rss'] for r in rows) / 1024:.1f} MiB (max {max(r['rss'] for r in rows) / 1024:.1f})")
    failed = [r["status"] for r in ours if r["status"] != "streaming"]
    print(f"playback: decoded per stream {statistics.mean(r['decoded'] for r in ours):.0f}, "
          f"recoveries {sum(r['recoveries'] for r in ours)}, streams not streaming at the end {len(failed)}")
    # Frames a client missed: what ffmpeg decoded from the same camera minus what was shown.
    anchor = statistics.mean(r["shown"] for r in theirs)
    missed = statistics.mean(max(0.0, anchor - r["shown"]) for r in ours)
    print(f"playback frames missed per stream against ffmpeg = {missed:.1f} ({missed / anchor:.1%})")
    mean = lambda rows, key: statistics.mean(r[key] for r in rows)
    ratios = {"shown frames": mean(ours, "shown") / anchor, "CPU seconds": mean(ours, "cpu") / mean(theirs, "cpu"),
              "peak RSS": mean(ours, "rss") / mean(theirs, "rss")}
    totals = lambda rows: (sum(r["cpu"] for r in rows), sum(r["shown"] for r in rows)) if rows else None
    ours_per, theirs_per = per_picture(totals(ours), totals(ours_short)), per_picture(totals(theirs), totals(theirs_short))
    how = f"the {args.seconds} s runs beyond the {args.short_seconds} s runs" if ours_short else f"the {args.seconds} s runs"
    print(f"CPU ms per picture over {how}: playback {ours_per * 1000:.3f}, ffmpeg {theirs_per * 1000:.3f}")
    ratios["CPU per picture"] = ours_per / theirs_per
    for name, ratio in ratios.items():
        print(f"ratio {name} per stream playback / ffmpeg = {ratio:.2f}")
    return ratios


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True, help="the orlentis-stream executable")
    parser.add_argument("--streams", type=int, default=16 if (os.cpu_count() or 1) > 2 else 8)
    parser.add_argument("--seconds", type=int, default=30)
    # CPU time on a shared machine drifts between runs by more than the margins that matter:
    # several rounds, each side once per round, and the median of each ratio.
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--short-seconds", type=int, default=10,
                        help="the shorter run whose CPU and pictures are subtracted (0: none, whole runs compared)")
    args = parser.parse_args()
    for needed in ("ffmpeg", args.tool):
        if not shutil.which(needed):
            sys.exit(f"{needed} not found")

    folder = tempfile.mkdtemp(prefix="orlentis-mosaic-bench-")
    try:
        with LoadReport():
            clip = make_clip(folder, args.seconds + 20, "1280x720", FPS, "3M", faststart=True)
            rounds = []
            for number in range(1, args.rounds + 1):
                print(f"round {number} of {args.rounds}")
                # Each round alternates which side goes first, so a drifting machine favours neither.
                order = ("playback", "ffmpeg") if number % 2 else ("ffmpeg", "playback")
                runs = {}
                lengths = [args.seconds] + ([args.short_seconds] if args.short_seconds else [])
                for length, sides in zip(lengths, (order, order[::-1])):
                    for side in sides:
                        with Camera(clip) as camera:
                            if side == "playback":
                                runs[side, length] = playback_side(args.tool, camera.url, args.streams, length, folder)
                            else:
                                runs[side, length] = ffmpeg_side(camera.url, args.streams, length, folder)
                short = args.short_seconds or None
                rounds.append(report(args, runs["playback", args.seconds], runs["ffmpeg", args.seconds],
                                     runs.get(("playback", short)), runs.get(("ffmpeg", short))))
                print()
            if len(rounds) > 1:
                print(f"median over {len(rounds)} rounds:")
                for name in rounds[0]:
                    values = [r[name] for r in rounds]
                    print(f"ratio {name} per stream playback / ffmpeg: {median_text(values)}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
