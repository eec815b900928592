#!/usr/bin/env python3
"""One camera as a person watches it: the application as it ships (`orlentis --camera <id>` on a saved
camera in a profile of its own, and `orlentis --group <id>`, a group window of that one camera), with
its menu bar and the window manager's frame (openbox), at the sizes a person gets:

- window: a 1280x720 window on a 1920x1080 screen;
- max1080, max1440: the window maximised (a double click on its title bar) on a 1920x1080 and on a
  2560x1440 screen;
- full: full screen (F11) on a 1920x1080 screen;
- smaller, larger: a window whose picture area is the source's size less, or more, --off pixels each
  way (on a 2560x1440 screen);

for 30 fps H.264 sources of 1280x720 and 1920x1080 (16:9) and 960x720 and 1440x1080 (4:3). Beside it
in the same run: mpv (`--vo=x11 --hwdec=no`, one decoding thread, no audio) in a borderless window of
our picture area's size, and the stand-in `orlentis-stream --play --size` (the playback path and its
display view in a bare window of that size) as a second line; `ffmpeg -threads 1` decoding the same
stream scaled to our picture's size (ffmpeg), and not scaled at all (decode: the decode alone, which
every side pays; decode / mpv says how much of mpv's cost it is).

Each side runs with a fresh camera; once its window is laid out and has played --settle seconds, its
CPU (all threads, /proc/<pid>/stat) and the X server's are read, again --seconds later, and the
pictures it put on the screen between the two readings are counted by the X server (its DAMAGE
extension: every picture a client shows is one image put into its window, for us and the peer
alike; x_damage.py). CPU per picture = (process CPU + X server CPU) / pictures. Pictures dropped =
the stream's pictures over the interval (30 a second) less those shown. Sides take turns in an order
that turns round pair by pair. --cpus pins every side, the X server and the window manager (the
camera runs elsewhere); the load is printed beside every run.

--quality also measures how close each scaled picture is to a reference: a still picture (a
high-quality clip of one testsrc2 frame) is shown by the camera window and by mpv at each size, the
picture is cut from the screen, and ffmpeg's PSNR and SSIM compare it with that frame scaled by
ffmpeg's lanczos (full chroma interpolation, accurate rounding, chroma sited left as H.264's) to the
same size. Our window shows its playback chrome as it opens and on any pointer motion over it, and hides
it 3 s after: the pointer is parked off the window where the screen allows, and our picture is cut
once that time has passed, checked to be the same a second later and to have every corner as the
reference's.

Usage: SingleCameraBenchmark.py --app build/bin/orlentis --profile-tool build/bin/orlentis-demo-profile
           --stream-tool build/bin/orlentis-stream [--sources 720p,1080p,960x720,1440x1080]
           [--layouts window,max1080,max1440,full,smaller,larger] [--sides camera,group,stand-in,mpv,ffmpeg,decode,before]
           [--seconds 8] [--settle 3] [--pairs 3] [--cpus 0-3] [--display 130] [--displays 5] [--quality]
           [--screenshots DIR]
"""
import argparse
import json
import math
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from bench_camera import Camera, LoadReport, XServer, load_text, make_clip, median_text
from x_damage import PictureCounter
import x_session
from x_session import xdotool

FPS = 30
SOURCES = {"720p": (1280, 720), "1080p": (1920, 1080), "960x720": (960, 720), "1440x1080": (1440, 1080)}
# The screen each layout is taken on.
SCREENS = {"window": (1920, 1080), "max1080": (1920, 1080), "full": (1920, 1080), "max1440": (2560, 1440),
           "smaller": (2560, 1440), "larger": (2560, 1440)}
TIMEOUT = 30.0
# PlaybackChromeInteraction::kHideMilliseconds: the chrome shows as the window opens and on input in
# it, and hides this long after the last.
CHROME_HIDE_SECONDS = 3.0
# A cut corner of the still picture reads 35-40 dB against the reference; under the chrome's
# translucent plate, 15-17.
CORNER_FLOOR_DB = 25.0
CAMERA_NAME = "Cam"
GROUP_NAME = "Bench"


def parse_cpus(text):
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def process_cpu(pid):
    """CPU seconds of a process so far, all its threads, user and system."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_for(condition, timeout=TIMEOUT):
    return x_session.wait_for(condition, timeout)


def geometry(window):
    """The window's inside (without the window manager's frame) on the screen: x, y, width, height."""
    text = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    value = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", text).group(1))
    return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")


def settled_geometry(window, timeout=10.0):
    """The window's geometry once two readings half a second apart agree."""
    last = geometry(window)
    limit = time.monotonic() + timeout
    while time.monotonic() < limit:
        time.sleep(0.5)
        now = geometry(window)
        if now == last:
            break
        last = now
    return last


def window_of(pid, title=None):
    """The largest visible window of the process (of that title, when given)."""
    found = xdotool("search", "--onlyvisible", "--pid", str(pid))
    if title:
        named = set(xdotool("search", "--onlyvisible", "--name", f"^{title}$"))
        found = [w for w in found if w in named]
    sized = []
    for window in found:
        try:
            x, y, width, height = geometry(window)
        except (AttributeError, ValueError):
            continue
        sized.append((width * height, window))
    return max(sized)[1] if sized else None


def fitted(picture, bounds):
    """The picture's size fitted inside the bounds, as the application fits it (truncating)."""
    width, height = picture
    if bounds[1] * width // height <= bounds[0]:
        return bounds[1] * width // height, bounds[1]
    return bounds[0], bounds[0] * height // width


class Profile:
    """A profile of its own holding one camera at `url` and a group of it; `environment` runs the
    application on it."""

    def __init__(self, tool, folder, url):
        self.folder = tempfile.mkdtemp(prefix="profile-", dir=folder)
        self.environment = dict(os.environ)
        for name, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data"),
                          ("XDG_RUNTIME_DIR", "runtime")):
            os.makedirs(os.path.join(self.folder, sub), mode=0o700)
            self.environment[name] = os.path.join(self.folder, sub)
        self.environment["HOME"] = self.folder
        self.environment["QT_QPA_PLATFORM"] = "xcb"
        written = subprocess.run([tool, "--group", GROUP_NAME, "--no-auto-start", f"{CAMERA_NAME}={url}"],
                                 env=self.environment, capture_output=True, text=True)
        if written.returncode != 0:
            sys.exit("the profile could not be written:\n" + written.stderr)
        figures = json.loads(written.stdout)
        self.camera, self.group = figures["cameras"][0]["id"], figures["group"]


def park_pointer(inside, screen):
    """Moves the pointer to a corner of the screen off the window's inside (on a maximised window,
    its title bar), or to the last corner when the window covers the screen (full screen); returns
    when. Our playback chrome shows on any pointer motion over the window and hides
    CHROME_HIDE_SECONDS after the last."""
    x, y, width, height = inside
    corners = [(screen[0] - 1, screen[1] - 1), (0, screen[1] - 1), (screen[0] - 1, 0), (0, 0)]
    off = [(cx, cy) for cx, cy in corners if not (x <= cx < x + width and y <= cy < y + height)]
    xdotool("mousemove", *map(str, (off or corners)[0]))
    return time.monotonic()


class Layout:
    """Puts a window of ours at a layout's size, as a person does it; gives the picture area."""

    def __init__(self, name, source, off, chrome):
        self.name, self.source, self.off, self.chrome = name, source, off, chrome

    def apply(self, window):
        width, height = self.source
        if self.name == "window":
            xdotool("windowsize", "--sync", window, "1280", "720")
        elif self.name in ("max1080", "max1440"):
            # A double click on the title bar, as openbox maximises.
            x, y, w, _ = geometry(window)
            xdotool("mousemove", str(x + w // 2), str(max(0, y - 8)), "click", "--repeat", "2", "--delay", "80", "1")
        elif self.name == "full":
            xdotool("windowactivate", "--sync", window, "key", "F11")
        else:
            step = -self.off if self.name == "smaller" else self.off
            xdotool("windowsize", "--sync", window, str(width + step), str(height + step + self.chrome))
        # The window manager and the application take a while to settle a new state (full screen
        # on a busy machine took over a second): the size is read once it stays the same.
        time.sleep(0.5)
        x, y, w, h = settled_geometry(window)
        for attempt in range(2):
            if self.name != "full" or (w, h) == SCREENS[self.name]:
                break
            # The application's main window, mapped after the camera window, can take the focus and
            # the key: pressed again once the camera window is surely not on its way to full screen.
            time.sleep(2)
            x, y, w, h = settled_geometry(window)
            if (w, h) != SCREENS[self.name]:
                print("  the camera window is not full screen: F11 again", flush=True)
                xdotool("windowactivate", "--sync", window, "key", "F11")
                time.sleep(0.5)
                x, y, w, h = settled_geometry(window)
        self.parked = park_pointer((x, y, w, h), SCREENS[self.name])
        return w, h - self.chrome


def measure(process, window, xserver, settle, seconds):
    """CPU and pictures of a process whose window is laid out: readings `seconds` apart after `settle`."""
    with PictureCounter(xserver.display, window, min_area=64 * 64) as counter:
        time.sleep(settle)
        if process.poll() is not None:
            return None
        start = (time.monotonic(), process_cpu(process.pid), xserver.cpu(), counter.count)
        time.sleep(seconds)
        if process.poll() is not None:
            return None
        end = (time.monotonic(), process_cpu(process.pid), xserver.cpu(), counter.count)
    wall, cpu, x_cpu, pictures = (b - a for a, b in zip(start, end))
    return {"wall": wall, "cpu": cpu, "x_cpu": x_cpu, "pictures": pictures,
            "dropped": max(0, round(FPS * wall) - pictures)}


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def run_ours(kind, args, folder, url, layout, xserver, pin):
    """Our application on a fresh profile, its window laid out; returns the figures and the picture area."""
    profile = Profile(args.profile_tool, folder, url)
    target = ["--group", profile.group] if kind == "group" else ["--camera", profile.camera]
    app = args.before_app if kind == "before" else args.app
    log = open(os.path.join(folder, f"{kind}.log"), "w")
    process = subprocess.Popen(pin + [app, *target], env=profile.environment, stdin=subprocess.DEVNULL,
                               stdout=log, stderr=log)
    try:
        title = GROUP_NAME if kind == "group" else CAMERA_NAME
        window = wait_for(lambda: window_of(process.pid, title))
        if not window:
            sys.exit(f"the {kind} window did not open; its log is {log.name}")
        area = layout.apply(window)
        figures = measure(process, window, xserver, args.settle, args.seconds)
        if figures is None:
            sys.exit(f"the application ended early; its log is {log.name}")
        figures["area"] = area
        # The picture as shown (a group window lays its tile out inside the area).
        x, y, width, height = geometry(window)
        figures["picture"] = screen_picture((x, y + layout.chrome, width, height - layout.chrome),
                                            os.path.join(folder, f"{kind}-picture.png"))
        return figures
    finally:
        stop(process)
        log.close()


def run_stand_in(args, folder, url, area, xserver, pin):
    width, height = area
    command = [args.stream_tool, "--play", "--size", f"{width}x{height}", "--seconds", str(int(args.settle + args.seconds + 10)),
               "--transport", "tcp", url]
    log = open(os.path.join(folder, "stand-in.log"), "w")
    process = subprocess.Popen(pin + command, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    try:
        window = wait_for(lambda: window_of(process.pid))
        if not window:
            log.flush()
            sys.exit("the stand-in's window did not open; it wrote:\n" + open(log.name).read()[-2000:])
        xdotool("mousemove", "0", "0")
        return measure(process, window, xserver, args.settle + 1, args.seconds)
    finally:
        stop(process)
        log.close()


def mpv_command(url, area, extra=()):
    width, height = area
    return ["mpv", "--no-config", "--vo=x11", "--hwdec=no", "--no-audio", "--no-osc", "--osd-level=0", "--really-quiet",
            "--no-input-default-bindings", "--vd-lavc-threads=1", f"--geometry={width}x{height}+0+0", "--no-border",
            "--rtsp-transport=tcp", "--demuxer-lavf-probesize=32", "--demuxer-lavf-analyzeduration=0", *extra, url]


def run_mpv(args, folder, url, area, xserver, pin):
    process = subprocess.Popen(pin + mpv_command(url, area), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        window = wait_for(lambda: window_of(process.pid))
        if not window:
            sys.exit("mpv's window did not open")
        xdotool("mousemove", "0", "0")
        return measure(process, window, xserver, args.settle + 1, args.seconds)
    finally:
        stop(process)


def run_ffmpeg(args, url, pin, picture=None):
    """A bare decode, scaled to our picture's size when given, as `ffmpeg -threads 1 -vf scale=W:H`
    does it (without, the decode alone that every side pays): no window, so its pictures are the
    stream's over the interval."""
    scale = ["-vf", "scale={}:{}".format(*picture)] if picture else []
    process = subprocess.Popen(pin + ["ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-probesize", "32",
                                      "-analyzeduration", "0", "-rtsp_transport", "tcp", "-i", url, *scale,
                                      "-f", "null", "-"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(args.settle + 2)
        if process.poll() is not None:
            return None
        start = (time.monotonic(), process_cpu(process.pid))
        time.sleep(args.seconds)
        end = (time.monotonic(), process_cpu(process.pid))
        wall, cpu = (b - a for a, b in zip(start, end))
        return {"wall": wall, "cpu": cpu, "x_cpu": 0.0, "pictures": round(FPS * wall), "dropped": 0}
    finally:
        stop(process)


def spread_text(values):
    """"median (lowest-highest)" of a pair's figures: the spread says how far one row can be trusted."""
    finite = [v for v in values if v == v]
    if not finite:
        return "nan"
    return f"{statistics.median(finite):.2f} ({min(finite):.2f}-{max(finite):.2f})"


def per_picture(run):
    return (run["cpu"] + run["x_cpu"]) / run["pictures"] * 1000 if run and run["pictures"] > 0 else float("nan")


# Picture quality --------------------------------------------------------------------------------

def still_clip(folder, size, seconds=30):
    """Seconds of one testsrc2 frame, nearly lossless, tagged BT.709 limited range as a camera's: to
    outlast a cut that waits for the chrome to hide and is taken again (the window leaves its picture
    when the stream ends)."""
    width, height = size
    path = os.path.join(folder, f"still-{width}x{height}.mp4")
    frames = seconds * FPS
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", f"testsrc2=size={width}x{height}:rate={FPS}",
                    "-vf", f"trim=start_frame=5:end_frame=6,loop=loop={frames - 1}:size=1:start=0,setpts=N/FRAME_RATE/TB",
                    "-frames:v", str(frames), "-c:v", "libx264", "-preset", "veryfast", "-qp", "0", "-g", str(FPS),
                    "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                    "-color_range", "tv", "-movflags", "+faststart", path], check=True)
    return path


def reference(clip, size, path):
    width, height = size
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", clip, "-frames:v", "1", "-vf",
                    f"scale={width}:{height}:flags=lanczos+accurate_rnd+full_chroma_int:in_color_matrix=bt709"
                    # The clip's chroma sits as H.264's does unless it says otherwise: left, between rows.
                    ":in_range=tv:out_range=pc:in_h_chr_pos=0:in_v_chr_pos=128,format=rgb24", path], check=True)


def screen_picture(box, path):
    """The picture shown inside `box` (x, y, width, height on the screen), cut from the screen: the
    extent of what is not black along a few rows and columns through the middle (the still picture
    has no black at its edges; the letterbox is black). Returns its size."""
    x, y, width, height = box
    whole = path + ".area.png"
    subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", whole], check=True)
    data = subprocess.run(["convert", whole, "rgb:-"], capture_output=True, check=True).stdout
    lit = lambda px, py: sum(data[(py * width + px) * 3:(py * width + px) * 3 + 3]) > 60
    rows = [height * k // 8 for k in (3, 4, 5)]
    columns = [width * k // 8 for k in (3, 4, 5)]
    left = min(next((px for px in range(width) if lit(px, py)), width) for py in rows)
    right = max(next((px for px in reversed(range(width)) if lit(px, py)), -1) for py in rows)
    top = min(next((py for py in range(height) if lit(px, py)), height) for px in columns)
    bottom = max(next((py for py in reversed(range(height)) if lit(px, py)), -1) for px in columns)
    size = (right - left + 1, bottom - top + 1)
    subprocess.run(["convert", whole, "-crop", f"{size[0]}x{size[1]}+{left}+{top}", "+repage", path], check=True)
    os.remove(whole)
    return size


def checked_cut(where, chrome, expected, path, side, attempts=4):
    """The picture cut from the window at `where()` below `chrome` rows, checked against the size it
    must have (the source fitted to the picture area, a pixel either way for rounding): a cut of
    another size is a window still changing state or a picture not yet shown at its size, and is
    taken again; one still off after the last attempt is said, not silently compared."""
    for attempt in range(attempts):
        x, y, width, height = where()
        picture = screen_picture((x, y + chrome, width, height - chrome), path)
        if all(abs(a - b) <= 1 for a, b in zip(picture, expected)):
            return picture
        time.sleep(1.0)
    print(f"  warning: the {side}'s cut is {picture[0]}x{picture[1]}, its picture should be {expected[0]}x{expected[1]}: "
          "its quality figure is not to be trusted", flush=True)
    return picture


def rgb(path):
    """A picture's width, height and rgb24 samples."""
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    width, height = map(int, subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                                            check=True).stdout.split())
    return width, height, data


def corner_psnr(path, reference_path, side=96):
    """The PSNR (dB) of each corner of a cut against the reference's, the worst first."""
    width, height, ours = rgb(path)
    _, _, theirs = rgb(reference_path)
    figures = []
    for left, top in ((0, 0), (width - side, 0), (0, height - side), (width - side, height - side)):
        error = 0
        for row in range(top, top + side):
            start = (row * width + left) * 3
            error += sum((a - b) ** 2 for a, b in zip(ours[start:start + side * 3], theirs[start:start + side * 3]))
        mean = error / (side * side * 3)
        figures.append(10 * math.log10(255 ** 2 / mean) if mean else float("inf"))
    return sorted(figures)


def chrome_free_cut(where, chrome, expected, path, clip, reference_path, attempts=4):
    """checked_cut of our window with its reference, once no playback chrome is in it: the same cut a
    second later, and every corner close to the reference's (the chrome sits in a corner). A cut that
    never clears is said, not silently compared."""
    again = path + ".again.png"
    for attempt in range(attempts):
        picture = checked_cut(where, chrome, expected, path, "camera window")
        reference(clip, picture, reference_path)
        time.sleep(1.0)
        checked_cut(where, chrome, expected, again, "camera window")
        worst = corner_psnr(path, reference_path)[0]
        steady = rgb(path) == rgb(again)
        os.remove(again)
        if steady and worst >= CORNER_FLOOR_DB:
            return picture
        time.sleep(CHROME_HIDE_SECONDS)
    print(f"  warning: the camera window's cut {'changed over a second' if not steady else 'has a corner unlike the reference'}"
          f" ({worst:.1f} dB): it may hold the playback chrome, its quality figure is not to be trusted", flush=True)
    return picture


def compare(path, reference_path):
    """PSNR (dB, all planes) and SSIM (all) of a screen cut against the reference, by ffmpeg."""
    done = subprocess.run(["ffmpeg", "-hide_banner", "-i", path, "-i", reference_path, "-lavfi",
                           "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr;[0:v]format=rgb24[c];[1:v]format=rgb24[d];[c][d]ssim",
                           "-f", "null", "-"], capture_output=True, text=True)
    psnr = re.search(r"PSNR .*average:([0-9.inf]+)", done.stderr)
    ssim = re.search(r"SSIM .*All:([0-9.]+)", done.stderr)
    return (float(psnr.group(1)) if psnr else float("nan"), float(ssim.group(1)) if ssim else float("nan"))


def quality(args, folder, source_name, layout, xserver, pin):
    """PSNR and SSIM of the camera window's picture and mpv's against ffmpeg's lanczos, at this layout."""
    size = SOURCES[source_name]
    clip = still_clip(folder, size)
    results = {}
    with Camera(clip) as camera:
        profile = Profile(args.profile_tool, folder, camera.url)
        process = subprocess.Popen(pin + [args.app, "--camera", profile.camera], env=profile.environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = wait_for(lambda: window_of(process.pid, CAMERA_NAME))
            area = layout.apply(window)
            time.sleep(max(args.settle, layout.parked + CHROME_HIDE_SECONDS + 0.5 - time.monotonic()))
            ours = os.path.join(folder, "ours.png")
            ref = os.path.join(folder, "reference.png")
            picture = chrome_free_cut(lambda: geometry(window), layout.chrome, fitted(size, area), ours, clip, ref)
            results["camera"] = compare(ours, ref) + (picture,)
            if args.screenshots:
                shutil.copy(ours, os.path.join(args.screenshots, f"{source_name}-{layout.name}-camera.png"))
                shutil.copy(ref, os.path.join(args.screenshots, f"{source_name}-{layout.name}-lanczos.png"))
        finally:
            stop(process)
    with Camera(clip) as camera:
        process = subprocess.Popen(pin + mpv_command(camera.url, area), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = wait_for(lambda: window_of(process.pid))
            xdotool("mousemove", "0", "0")
            time.sleep(args.settle + 1)
            theirs = os.path.join(folder, "mpv.png")
            picture = checked_cut(lambda: geometry(window), 0, fitted(size, area), theirs, "mpv")
            ref = os.path.join(folder, "reference-mpv.png")
            reference(clip, picture, ref)
            results["mpv"] = compare(theirs, ref) + (picture,)
            if args.screenshots:
                shutil.copy(theirs, os.path.join(args.screenshots, f"{source_name}-{layout.name}-mpv.png"))
        finally:
            stop(process)
    return results


def table(records, sides):
    """The rows as a Markdown table, every side's figure and the ratios with their spread."""
    # decode / mpv: how much of mpv's cost the decode alone is, a floor for every side.
    ratios = [(a, b) for a, b in (("camera", "mpv"), ("camera", "ffmpeg"), ("decode", "mpv")) if a in sides and b in sides]
    header = (["source", "layout", "picture area → picture"] + [s for s in sides]
              + [f"{a} / {b}" for a, b in ratios] + ["dropped (most in a run): " + ", ".join(sides)]
              + ["PSNR dB camera / mpv", "SSIM camera / mpv"])
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for record in records:
        cells = [record["source"], record["layout"]]
        if "per_side" in record:
            area, shown, per_side = record["area"], record["shown"], record["per_side"]
            cells.append(f"{area[0]}x{area[1]} → {shown[0]}x{shown[1]}")
            for side in sides:
                cell = spread_text(per_side[side])
                if side == "group" and side in record["pictures"]:
                    cell += " ({}x{})".format(*record["pictures"][side])
                cells.append(cell)
            cells += [spread_text([x / y for x, y in zip(per_side[a], per_side[b])]) for a, b in ratios]
            cells.append(", ".join(str(max(record["drops"][side])) for side in sides))
        else:
            cells += [""] * (1 + len(sides) + len(ratios) + 1)
        quality_figures = record.get("quality")
        if quality_figures:
            cells.append(f"{quality_figures['camera'][0]:.2f} / {quality_figures['mpv'][0]:.2f}")
            cells.append(f"{quality_figures['camera'][1]:.4f} / {quality_figures['mpv'][1]:.4f}")
        else:
            cells += ["", ""]
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True, help="the orlentis executable")
    parser.add_argument("--profile-tool", required=True, help="the orlentis-demo-profile executable")
    parser.add_argument("--stream-tool", required=True, help="the orlentis-stream executable (with --play)")
    parser.add_argument("--sources", default="720p,1080p,960x720,1440x1080")
    parser.add_argument("--layouts", default="window,max1080,max1440,full,smaller,larger")
    parser.add_argument("--sides", default="camera,group,stand-in,mpv,ffmpeg",
                        help="camera, group, stand-in, mpv, ffmpeg (a bare decode scaled to the camera window's "
                             "picture size), decode (the bare decode alone) and before (the camera window of "
                             "--before-app)")
    parser.add_argument("--before-app", help="another orlentis executable (the tree before a change), for the side before")
    parser.add_argument("--seconds", type=float, default=8)
    parser.add_argument("--settle", type=float, default=3)
    parser.add_argument("--pairs", type=int, default=3,
                        help="rounds per configuration, at least 3 for a row's spread (0: --quality only)")
    parser.add_argument("--off", type=int, default=3, help="pixels off the source's size for smaller and larger")
    parser.add_argument("--chrome", type=int, default=19, help="the height of our windows' menu bar")
    parser.add_argument("--cpus", help="pin the sides, the X server and the window manager to these processors")
    parser.add_argument("--display", type=int, default=130, help="the first X display number to try")
    parser.add_argument("--displays", type=int, default=5, help="how many display numbers to try")
    parser.add_argument("--quality", action="store_true", help="also measure PSNR and SSIM against ffmpeg's lanczos")
    parser.add_argument("--screenshots", help="with --quality: keep the cut pictures in this folder")
    args = parser.parse_args()
    for needed in ("ffmpeg", "mpv", "openbox", "xdotool", "xwininfo", "import", args.app, args.profile_tool, args.stream_tool):
        if not shutil.which(needed):
            sys.exit(f"{needed} not found")
    if args.screenshots:
        os.makedirs(args.screenshots, exist_ok=True)
    # The stand-in shows no window unless asked for the X server's.
    os.environ["QT_QPA_PLATFORM"] = "xcb"
    pin = ["taskset", "-c", args.cpus] if args.cpus else []
    sides = [s for s in args.sides.split(",") if s]
    layouts = [l for l in args.layouts.split(",") if l]
    sources = [s for s in args.sources.split(",") if s]

    folder = tempfile.mkdtemp(prefix="orlentis-single-camera-bench-")
    summary = []
    records = []
    try:
        with LoadReport():
            for screen in sorted({SCREENS[l] for l in layouts}):
                with XServer(*screen, first=args.display, count=args.displays) as xserver:
                    window_manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                                      stderr=subprocess.DEVNULL)
                    if args.cpus:
                        os.sched_setaffinity(xserver.process.pid, parse_cpus(args.cpus))
                        os.sched_setaffinity(window_manager.pid, parse_cpus(args.cpus))
                    time.sleep(1)
                    print(f"\n{screen[0]}x{screen[1]} screen on {xserver.display} with openbox; sides pinned to "
                          f"{args.cpus or 'no processors'} of {os.cpu_count()}", flush=True)
                    try:
                        for source in sources:
                            width, height = SOURCES[source]
                            bitrate = f"{round(3000 * width * height / (1280 * 720))}k"
                            clip = make_clip(folder, int(args.settle + args.seconds) + 30, f"{width}x{height}", FPS,
                                             bitrate, faststart=True)
                            for name in [l for l in layouts if SCREENS[l] == screen]:
                                layout = Layout(name, (width, height), args.off, args.chrome)
                                record = {"source": source, "layout": name}
                                records.append(record)
                                if args.quality:
                                    figures = quality(args, folder, source, layout, xserver, pin)
                                    record["quality"] = figures
                                    line = (f"{source} {name}: picture quality against ffmpeg's lanczos: camera window "
                                            f"{figures['camera'][2][0]}x{figures['camera'][2][1]} PSNR "
                                            f"{figures['camera'][0]:.2f} dB SSIM {figures['camera'][1]:.4f}; mpv "
                                            f"{figures['mpv'][2][0]}x{figures['mpv'][2][1]} PSNR {figures['mpv'][0]:.2f} dB "
                                            f"SSIM {figures['mpv'][1]:.4f}")
                                    summary.append(line)
                                    print(line, flush=True)
                                per_side = {side: [] for side in sides}
                                drops = {side: [] for side in sides}
                                pictures = {}
                                area = None
                                for number in range(args.pairs):
                                    turn = number % len(sides)
                                    # Ours first in each pair: the peers take our picture area.
                                    order = sides[turn:] + sides[:turn]
                                    ours = [s for s in order if s in ("camera", "group", "before")]
                                    order = ours + [s for s in order if s not in ours]
                                    for side in order:
                                        with Camera(clip) as camera:
                                            if side in ("camera", "group", "before"):
                                                run = run_ours(side, args, folder, camera.url, layout, xserver, pin)
                                                # The peers show the camera window's picture area.
                                                if side == "camera" or "camera" not in sides:
                                                    area = run["area"]
                                            elif side == "stand-in":
                                                run = run_stand_in(args, folder, camera.url, area, xserver, pin)
                                            elif side == "ffmpeg":
                                                run = run_ffmpeg(args, camera.url, pin, fitted((width, height), area))
                                            elif side == "decode":
                                                run = run_ffmpeg(args, camera.url, pin)
                                            else:
                                                run = run_mpv(args, folder, camera.url, area, xserver, pin)
                                        per_side[side].append(per_picture(run))
                                        if "picture" in run:
                                            pictures[side] = run["picture"]
                                        drops[side].append(run["dropped"] if run else -1)
                                        print(f"  {source} {name} {side}: wall {run['wall']:.2f} s, CPU {run['cpu']:.2f} s"
                                              f" + X server {run['x_cpu']:.2f} s, {run['pictures']} pictures, "
                                              f"{run['dropped']} dropped, {per_picture(run):.2f} ms a picture "
                                              f"({load_text()})", flush=True)
                                if args.pairs < 1:
                                    continue
                                shown = fitted((width, height), area)
                                parts = [f"{side} {median_text(per_side[side])} (dropped {max(drops[side])}"
                                         + (f", picture {pictures[side][0]}x{pictures[side][1]}" if side in pictures else "")
                                         + ")" for side in sides]
                                ratios = ""
                                for peer in ("mpv", "ffmpeg"):
                                    if peer in sides:
                                        ratios += f"; against {peer} " + ", ".join(
                                            f"{side} {spread_text([a / b for a, b in zip(per_side[side], per_side[peer])])}"
                                            for side in sides if side not in ("mpv", "ffmpeg"))
                                line = (f"{source} {name} (picture area {area[0]}x{area[1]}, picture {shown[0]}x{shown[1]}): "
                                        f"CPU ms a picture, X server counted: " + "; ".join(parts) + ratios)
                                summary.append(line)
                                print(line, flush=True)
                                record.update(area=area, shown=shown, per_side=per_side, drops=drops, pictures=pictures)
                    finally:
                        window_manager.terminate()
                        window_manager.wait()
            print("\nsummary:")
            for line in summary:
                print(line)
            print("\nas a table (CPU ms a picture, X server counted: median (lowest-highest) over the pairs):")
            for line in table(records, sides):
                print(line)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
