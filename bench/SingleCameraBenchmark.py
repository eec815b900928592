#!/usr/bin/env python3
"""One camera as a person watches it: a 30 fps H.264 stream of the local test camera (720p and
1080p) in the application's camera window (`orlentis-stream --play --size`: the playback path and
its display view in a window of that size) and in a one-tile group window (`orlentis-group-bench
--tiles 1`), at 1280x720, 1920x1080 and full screen on a 2560x1440 X server, against ffplay and mpv
in windows of the same size on the same server. Prints CPU per picture with the X server's CPU
counted on the side that drew, the ratios to the better peer, and our GUI thread's share of our
process.

The peers, each at its cheapest settings here: ffplay with SDL's software renderer (its default
renderer costs more on a machine without a GPU), and mpv with software output (`--vo=x11`, no
hardware decoding); both decode on one thread (a little cheaper than frame threads), probe no more
than the camera's SDP needs, and play no audio. A peer that falls behind drops pictures and spends
less: the pictures counted are those it showed (ffplay: the stream's pictures up to its clock less
its drops, from its status line; mpv: the stream's pictures up to its position less its drops, asked
through its IPC socket just before it is stopped), as ours count the pictures they painted.

Every configuration (source, window size) runs --pairs rounds; each round runs every side once
for --seconds and once for --short-seconds, each with a fresh camera, in an order that turns round
from round to round (the short runs go the other way round), and the CPU per picture compared is
that of the pictures the long run shows beyond the short one, so starting, connecting and probing
cancel out. --cpus pins every side and the X server to those processors (the camera runs
elsewhere); the load is printed at the start, the end and beside every run: figures taken on a busy
machine are not comparable.
Usage: SingleCameraBenchmark.py --stream-tool build/bin/orlentis-stream --group-tool build/bin/orlentis-group-bench
           [--sources 720p,1080p] [--sizes 1280x720,1920x1080,full] [--windows camera,group]
           [--seconds 10] [--short-seconds 4] [--pairs 3] [--cpus 0-3] [--display 70] [--screenshots DIR]
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from bench_camera import Camera, LoadReport, XServer, load_text, make_clip, median_text

FPS = 30
SCREEN = (2560, 1440)
SOURCES = {"720p": (1280, 720), "1080p": (1920, 1080)}


def parse_size(text):
    if text == "full":
        return SCREEN
    width, height = (int(n) for n in text.lower().split("x"))
    return width, height


def parse_cpus(text):
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def run_side(command, seconds, folder, name, environment=None, interrupt=True, before_stop=None):
    """Runs one side for `seconds` (interrupted then, unless it ends by itself; `before_stop` is
    called just before); returns stdout, stderr, CPU s and wall s of the process (wait4: its own
    usage, its threads included)."""
    out = open(os.path.join(folder, f"{name}.out"), "w+")
    err = open(os.path.join(folder, f"{name}.err"), "w+")
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                               env=dict(os.environ, **(environment or {})))
    usage = None
    if interrupt:
        deadline = started + seconds
        while usage is None and time.monotonic() < deadline:
            pid, _, finished = os.wait4(process.pid, os.WNOHANG)
            if pid:
                usage = finished
            else:
                time.sleep(min(0.05, max(0.0, deadline - time.monotonic())))
        if usage is None:
            if before_stop:
                before_stop()
            process.send_signal(signal.SIGTERM)
    if usage is None:
        # Our tools end by themselves a little after their --seconds; a peer still there 5 s after
        # SIGTERM (ffplay sometimes hangs in its exit) is killed, and its run still counts.
        deadline = time.monotonic() + (5 if interrupt else seconds + 30)
        while usage is None:
            pid, _, finished = os.wait4(process.pid, os.WNOHANG)
            if pid:
                usage = finished
            elif time.monotonic() > deadline:
                process.kill()
                _, _, usage = os.wait4(process.pid, 0)
            else:
                time.sleep(0.05)
    wall = time.monotonic() - started
    out.seek(0)
    err.seek(0)
    result = out.read(), err.read(), usage.ru_utime + usage.ru_stime, wall
    out.close()
    err.close()
    return result


def last_json(text, errors, tool):
    lines = [line for line in text.splitlines() if line.startswith("{")]
    if not lines:
        sys.exit(f"{tool} printed no result:\n" + errors[-2000:])
    return json.loads(lines[-1])


def ours(window, tool, url, size, seconds, folder, pin):
    width, height = size
    if window == "camera":
        command = [tool, "--play", "--size", f"{width}x{height}", "--seconds", str(seconds), "--transport", "tcp", url]
    else:
        command = [tool, "--tiles", "1", "--size", f"{width}x{height}", "--seconds", str(seconds), url]
    text, errors, cpu, wall = run_side(pin + command, seconds, folder, window, interrupt=False)
    figures = last_json(text, errors, os.path.basename(tool))
    painted = figures["framesPainted"] if window == "camera" else sum(t["framesPainted"] for t in figures["tiles"])
    return {"cpu": cpu, "pictures": painted, "gui": figures.get("guiThreadCpuSeconds", float("nan")), "wall": wall}


def ffplay(url, size, seconds, folder, pin):
    width, height = size
    # Its status line gives its clock and the pictures it dropped so far (-stats, every 30 ms).
    command = ["ffplay", "-hide_banner", "-loglevel", "error", "-stats", "-an", "-sn", "-probesize", "32",
               "-analyzeduration", "0", "-rtsp_transport", "tcp", "-threads", "1", "-x", str(width), "-y", str(height),
               "-left", "0", "-top", "0", "-noborder", url]
    _, errors, cpu, wall = run_side(pin + command, seconds, folder, "ffplay",
                                    {"SDL_RENDER_DRIVER": "software", "SDL_AUDIODRIVER": "dummy"})
    status = re.findall(r"^\s*(-?[0-9.]+) [ MAV-]{3}:.*?fd=\s*(\d+)", errors.replace("\r", "\n"), re.MULTILINE)
    # The pictures of the stream up to its clock, less those it dropped.
    pictures = round(FPS * float(status[-1][0])) - int(status[-1][1]) if status else 0
    return {"cpu": cpu, "pictures": pictures, "wall": wall}


def mpv_properties(path, names):
    """The named properties of a running mpv, through its JSON IPC socket; None where unanswered."""
    answers = {}
    try:
        with socket.socket(socket.AF_UNIX) as connection:
            connection.settimeout(2)
            connection.connect(path)
            for number, name in enumerate(names):
                connection.sendall(json.dumps({"command": ["get_property", name], "request_id": number}).encode() + b"\n")
            text = b""
            while len(answers) < len(names):
                chunk = connection.recv(65536)
                if not chunk:
                    break
                text += chunk
                for line in text.split(b"\n"):
                    if line.strip():
                        reply = json.loads(line)
                        if "request_id" in reply and reply.get("error") == "success":
                            answers[names[reply["request_id"]]] = reply.get("data")
    except (OSError, ValueError):
        pass
    return answers


def mpv(url, size, seconds, folder, pin):
    width, height = size
    ipc = os.path.join(folder, "mpv.socket")
    command = ["mpv", "--no-config", "--vo=x11", "--hwdec=no", "--no-audio", "--no-osc", "--osd-level=0",
               "--really-quiet", "--no-input-default-bindings", "--vd-lavc-threads=1", f"--geometry={width}x{height}+0+0",
               "--no-border", "--rtsp-transport=tcp", "--demuxer-lavf-probesize=32", "--demuxer-lavf-analyzeduration=0",
               f"--input-ipc-server={ipc}", url]
    # Its estimated frame number stays 0 on a live stream: its position gives the stream's pictures.
    names = ["time-pos", "frame-drop-count", "decoder-frame-drop-count"]
    answers = {}
    _, _, cpu, wall = run_side(pin + command, seconds, folder, "mpv",
                               before_stop=lambda: answers.update(mpv_properties(ipc, names)))
    # The pictures of the stream so far, less those its output and its decoder dropped.
    pictures = round(FPS * (answers.get("time-pos") or 0)) - (answers.get("frame-drop-count") or 0) \
        - (answers.get("decoder-frame-drop-count") or 0)
    return {"cpu": cpu, "pictures": pictures, "wall": wall}


def screenshot(side, url, size, folder, pin, path, args):
    """The screen's top-left `size` after a few seconds of play, as a PNG at 100 %."""
    width, height = size
    runner = {"ffplay": ffplay, "mpv": mpv}.get(side)
    seconds = 6
    if runner:
        command = None
    elif side == "camera":
        command = [args.stream_tool, "--play", "--size", f"{width}x{height}", "--seconds", str(seconds), url]
    else:
        command = [args.group_tool, "--tiles", "1", "--size", f"{width}x{height}", "--seconds", str(seconds), url]

    def grab():
        time.sleep(seconds - 1.5)
        subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+0+0", path], check=False)

    grabber = threading.Thread(target=grab)
    grabber.start()
    if runner:
        runner(url, size, seconds, folder, pin)
    else:
        run_side(pin + command, seconds, folder, "shot", interrupt=False)
    grabber.join()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--stream-tool", required=True, help="the orlentis-stream executable (with --play)")
    parser.add_argument("--group-tool", required=True, help="the orlentis-group-bench executable")
    parser.add_argument("--sources", default="720p,1080p")
    parser.add_argument("--sizes", default="1280x720,1920x1080,full", help="window sizes, WxH or full (2560x1440)")
    parser.add_argument("--windows", default="camera,group", help="our windows: camera, group or both")
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--short-seconds", type=int, default=4)
    parser.add_argument("--pairs", type=int, default=3, help="rounds per configuration (0: screenshots only)")
    parser.add_argument("--cpus", help="pin the sides and the X server to these processors, as 0-3 or 0,2")
    parser.add_argument("--display", type=int, default=70, help="the first X display number to try")
    parser.add_argument("--screenshots", help="also write a screenshot of every side at every size into this folder")
    args = parser.parse_args()
    for needed in ("ffmpeg", "ffplay", "mpv", args.stream_tool, args.group_tool):
        if not shutil.which(needed):
            sys.exit(f"{needed} not found")
    if args.short_seconds >= args.seconds:
        sys.exit("--short-seconds must be shorter than --seconds")
    os.environ["QT_QPA_PLATFORM"] = "xcb"
    pin = ["taskset", "-c", args.cpus] if args.cpus else []
    windows = [w for w in args.windows.split(",") if w]
    sides = windows + ["ffplay", "mpv"]

    folder = tempfile.mkdtemp(prefix="orlentis-single-camera-bench-")
    summary = []
    try:
        with LoadReport(), XServer(*SCREEN, first=args.display) as xserver:
            if args.cpus:
                os.sched_setaffinity(xserver.process.pid, parse_cpus(args.cpus))
            print(f"one camera, {FPS} fps H.264, on a {SCREEN[0]}x{SCREEN[1]} X server; sides pinned to "
                  f"{args.cpus or 'no processors'} of {os.cpu_count()}", flush=True)
            for source in args.sources.split(","):
                width, height = SOURCES[source]
                # 3 Mb/s at 720p, in proportion to the pixels at 1080p.
                bitrate = f"{round(3000 * width * height / (1280 * 720))}k"
                clip = make_clip(folder, args.seconds + 20, f"{width}x{height}", FPS, bitrate, faststart=True)
                for size_text in args.sizes.split(","):
                    size = parse_size(size_text)
                    print(f"\n{source} in {size[0]}x{size[1]} windows", flush=True)
                    if args.screenshots:
                        os.makedirs(args.screenshots, exist_ok=True)
                        for side in sides:
                            path = os.path.join(args.screenshots, f"{source}-{size[0]}x{size[1]}-{side}.png")
                            with Camera(clip) as camera:
                                screenshot(side, camera.url, size, folder, pin, path, args)
                            print(f"  screenshot {path}", flush=True)
                    if args.pairs < 1:
                        continue
                    per_side = {side: [] for side in sides}
                    gui_shares = {side: [] for side in windows}
                    for number in range(1, args.pairs + 1):
                        turn = (number - 1) % len(sides)
                        order = sides[turn:] + sides[:turn]
                        if number % 2 == 0:
                            order = order[::-1]
                        runs = {}
                        for length, round_order in ((args.seconds, order), (args.short_seconds, order[::-1])):
                            for side in round_order:
                                with Camera(clip) as camera:
                                    x_before = xserver.cpu()
                                    if side in ("camera", "group"):
                                        tool = args.stream_tool if side == "camera" else args.group_tool
                                        run = ours(side, tool, camera.url, size, length, folder, pin)
                                    elif side == "ffplay":
                                        run = ffplay(camera.url, size, length, folder, pin)
                                    else:
                                        run = mpv(camera.url, size, length, folder, pin)
                                    run["x_cpu"] = xserver.cpu() - x_before
                                runs[side, length] = run
                                gui = f", GUI thread {run['gui']:.2f} s" if "gui" in run else ""
                                print(f"  {side} {length} s: wall {run['wall']:.2f} s, CPU {run['cpu']:.2f} s + X server "
                                      f"{run['x_cpu']:.2f} s, {run['pictures']} pictures{gui} ({load_text()})", flush=True)
                        figures = {}
                        for side in sides:
                            long, short = runs[side, args.seconds], runs[side, args.short_seconds]
                            pictures = long["pictures"] - short["pictures"]
                            cpu = long["cpu"] + long["x_cpu"] - short["cpu"] - short["x_cpu"]
                            figures[side] = cpu / pictures * 1000 if pictures > 0 else float("nan")
                            per_side[side].append(figures[side])
                            if side in gui_shares:
                                gui_shares[side].append(100 * (long["gui"] - short["gui"]) / (long["cpu"] - short["cpu"]))
                        print(f"pair {number}: CPU ms per picture (X server counted) "
                              + ", ".join(f"{side} {figures[side]:.2f}" for side in sides), flush=True)
                    best_peer = [min(f, m) for f, m in zip(per_side["ffplay"], per_side["mpv"])]
                    for side in windows:
                        ratios = [ours_figure / peer for ours_figure, peer in zip(per_side[side], best_peer)]
                        line = (f"{source} in {size[0]}x{size[1]}: {side} window CPU ms per picture (X server counted) "
                                f"{median_text(per_side[side])}; ffplay {median_text(per_side['ffplay'])}; mpv "
                                f"{median_text(per_side['mpv'])}; ratio to the better peer {median_text(ratios)} (target "
                                f"<= 1); GUI thread {median_text(gui_shares[side], 0)} % of the process")
                        summary.append(line)
                        print(line, flush=True)
            print("\nsummary:")
            for line in summary:
                print(line)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
