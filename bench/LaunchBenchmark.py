#!/usr/bin/env python3
"""The application's own launch under an X server, from process start:

1. `orlentis --camera <UUID>` to the first painted frame in the camera window, on a profile written
   for it (one camera: the local test camera's 1080p30 H.264 clip, Auto Start off), against ffplay
   at each of its settings for a quick first picture (default, -threads 1, -flags low_delay: frame
   threads hold its first picture back) and gst-launch-1.0 ... ! autovideosink showing the same
   stream; target: at most 0.5x the fastest of ffplay's settings.
2. `orlentis` to the main window's first paint on the same kind of profile (a cold start: a new
   process on a new profile; the page cache is warm, as it is for the peers).
3. Start-up linking: for the application, orlentis-stream's two tools (with --stream-tool) and the
   peers, the shared objects mapped before main() and when the first picture (or main window) shows
   (FFmpeg, opened at run time, is among the latter only), and the dynamic
   loader's share of the start (LD_DEBUG=statistics: cycles before main, relocations). These do
   not depend on the load.

The application reports both moments in its log at info level ("Video display first picture
painted", "Library window first painted"), which goes to stderr without journald; the peers mark
the frame as they hand it to their window (ffplay's showinfo filter, an identity element before
GStreamer's sink), a little before it shows, which favours them. Every run gets a fresh camera, so
each client starts at the clip's first key frame, and the clients take turns, in an order that
turns round by round. Each figure is the median of --repeat rounds; every round's raw times and
its ratio are printed with the load. The load is printed at the start and at the end: figures taken on a busy
machine (load above about 3 on 8 cores) are not comparable.
Usage: LaunchBenchmark.py --app build/bin/orlentis --profile-tool build/bin/orlentis-demo-profile
                          [--stream-tool build/bin/orlentis-stream] [--repeat 7] [--parts 1,2,3]
"""
import argparse
import json
import glob
import os
import re
import selectors
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from bench_camera import Camera, LoadReport, load_text, make_clip, median_text

WIDTH, HEIGHT = 1920, 1080
TIMEOUT = 30.0


def write_profile(tool, folder, url):
    """A new profile holding one camera at `url`; returns its environment and the camera's id."""
    profile = tempfile.mkdtemp(prefix="profile-", dir=folder)
    environment = dict(os.environ)
    for name, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data"),
                      ("XDG_RUNTIME_DIR", "runtime")):
        os.makedirs(os.path.join(profile, sub), mode=0o700)
        environment[name] = os.path.join(profile, sub)
    environment["HOME"] = profile
    environment["QT_QPA_PLATFORM"] = "xcb"
    # Without journald the log goes to stderr; info is its default level, said here all the same.
    environment["ORLENTIS_LOG_LEVEL"] = "info"
    written = subprocess.run([tool, "--no-auto-start", f"Bench={url}"], env=environment, capture_output=True,
                             text=True)
    if written.returncode != 0:
        sys.exit("the profile could not be written:\n" + written.stderr)
    return environment, json.loads(written.stdout)["cameras"][0]["id"]


def mapped_objects(pid):
    """The shared objects (and the executable) a process has mapped."""
    with open(f"/proc/{pid}/maps") as maps:
        paths = {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}
    return {path for path in paths if path.startswith("/") and (".so" in os.path.basename(path) or os.access(path, os.X_OK))
            and not path.startswith("/dev/") and not path.startswith("/memfd")}


def time_to_line(command, marker, stream, environment=None, inspect=None):
    """Seconds from starting `command` to the first line of its `stream` holding `marker`, or None;
    the process is stopped then. With `inspect` (a dict), the shared objects mapped at that moment
    go in inspect["objects"], and the loader's statistics (LD_DEBUG=statistics) in inspect["loader"]."""
    environment = dict(environment if environment is not None else os.environ)
    if inspect is not None:
        statistics_file = tempfile.mktemp(prefix="ld-statistics-")
        environment.update(LD_DEBUG="statistics", LD_DEBUG_OUTPUT=statistics_file)
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                               env=environment)
    watched = process.stderr if stream == "stderr" else process.stdout
    selector = selectors.DefaultSelector()
    selector.register(process.stdout, selectors.EVENT_READ)
    selector.register(process.stderr, selectors.EVENT_READ)
    pending, found, tail = b"", None, b""
    open_streams = 2
    while open_streams and found is None and time.monotonic() - started < TIMEOUT:
        for key, _ in selector.select(timeout=0.5):
            data = os.read(key.fileobj.fileno(), 65536)
            if not data:
                selector.unregister(key.fileobj)
                open_streams -= 1
                continue
            tail = (tail + data)[-4000:]
            if key.fileobj is not watched:
                continue
            pending += data
            *lines, pending = pending.split(b"\n")
            if any(marker in line.decode(errors="replace") for line in lines):
                found = time.monotonic() - started
                if inspect is not None:
                    inspect["objects"] = mapped_objects(process.pid)
                break
    # The application leaves as it does on a session's end; anything still there after that is killed.
    process.send_signal(signal.SIGTERM)
    try:
        process.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
    if inspect is not None:
        # The first file is the process's own; an exec'd helper keeps its pid.
        text = "".join(open(path).read() for path in sorted(glob.glob(statistics_file + ".*")))
        for path in glob.glob(statistics_file + ".*"):
            os.remove(path)
        figures = lambda name: [int(n) for n in re.findall(rf"{name}:\s+(\d+)", text)]
        inspect["loader"] = {"cycles": (figures("total startup time in dynamic loader") or [0])[-1],
                             "relocations": (figures("number of relocations") or [0])[-1],
                             "relative": (figures("number of relative relocations") or [0])[-1]}
    if found is None:
        sys.stderr.write(f"{command[0]} never wrote {marker!r}; its last output:\n{tail.decode(errors='replace')}\n")
    return found


def launch_clients(args, folder, with_tools=False):
    """The clients of part 1, as functions of a camera address (and an inspect dict, see
    time_to_line) returning the seconds to the picture; with_tools adds orlentis-stream's tools."""

    def orlentis(url, inspect=None):
        environment, camera = write_profile(args.profile_tool, folder, url)
        return time_to_line([args.app, "--camera", camera], "Video display first picture painted", "stderr",
                            environment, inspect)

    def ffplay(options):
        return lambda url, inspect=None: time_to_line(
            ["ffplay", "-hide_banner", "-loglevel", "info", "-nostats", "-rtsp_transport", "tcp", "-probesize", "32",
             "-analyzeduration", "0", *options, "-an", "-vf", "showinfo", "-i", url], "n:   0", "stderr", None, inspect)

    def gstreamer(url, inspect=None):
        return time_to_line(["gst-launch-1.0", "-v", "rtspsrc", f"location={url}", "protocols=tcp", "latency=0", "!",
                             "rtph264depay", "!", "h264parse", "!", "avdec_h264", "!", "videoconvert", "!",
                             "identity", "silent=false", "!", "autovideosink"],
                            "last-message = chain", "stdout", None, inspect)

    clients = {"orlentis --camera": orlentis, "ffplay": ffplay([]), "ffplay -threads 1": ffplay(["-threads", "1"]),
               "ffplay -flags low_delay": ffplay(["-flags", "low_delay"]), "gst-launch-1.0 autovideosink": gstreamer}
    if with_tools:
        # The linking figures are the same for every setting of ffplay.
        del clients["ffplay -threads 1"], clients["ffplay -flags low_delay"]
    if with_tools and args.stream_tool:
        # The launcher execs one of these; they are measured directly, so the loader's figures are theirs.
        folder_of_tools = os.path.dirname(os.path.abspath(args.stream_tool))
        for tool, marker in (("orlentis-stream-rtsp", "first video frame"), ("orlentis-stream-play", "first painted frame")):
            path = os.path.join(folder_of_tools, tool)
            extra = ["--play"] if tool.endswith("play") else []
            clients[tool] = (lambda url, inspect=None, path=path, extra=extra, marker=marker:
                             time_to_line([path, *extra, "--transport", "tcp", "--seconds", "5", "--mark-first-frame", url],
                                          marker, "stderr", None, inspect))
    return clients


def measured(name, run, clip, *extra, required=True):
    """One run of a client with a fresh camera. Under Xvfb a client now and then fails to open its
    window: that run is said and tried again, twice at most. A peer that is not required and still
    showed nothing gives None: the round goes on without it."""
    for attempt in range(3):
        with Camera(clip) as camera:
            seconds = run(camera.url, *extra)
        if seconds is not None:
            return seconds
        sys.stderr.write(f"{name} showed no picture (attempt {attempt + 1} of 3)\n")
    if required:
        sys.exit(f"{name} showed no picture")
    return None


def cycles_per_ms():
    with open("/proc/cpuinfo") as cpuinfo:
        megahertz = [float(m) for m in re.findall(r"^cpu MHz\s*:\s*([\d.]+)", cpuinfo.read(), re.MULTILINE)]
    return max(megahertz) * 1000 if megahertz else None


def objects_at_start(executable):
    """How many shared objects the loader maps before main(): what ldd lists, less the vDSO."""
    listed = subprocess.run(["ldd", executable], capture_output=True, text=True).stdout.splitlines()
    return sum(1 for line in listed if "=>" in line or line.strip().startswith("/"))


def linking(args, folder, clip):
    clients = launch_clients(args, folder, with_tools=True)
    tools = os.path.dirname(os.path.abspath(args.stream_tool)) if args.stream_tool else ""
    executables = {"orlentis --camera": args.app, "orlentis main window": args.app, "ffplay": shutil.which("ffplay"),
                   "gst-launch-1.0 autovideosink": shutil.which("gst-launch-1.0"),
                   "orlentis-stream-rtsp": os.path.join(tools, "orlentis-stream-rtsp"),
                   "orlentis-stream-play": os.path.join(tools, "orlentis-stream-play")}
    rows = []
    scale = cycles_per_ms()
    for name, run in clients.items():
        inspect = {}
        measured(name, run, clip, inspect)
        rows.append((name, inspect))
    with Camera(clip) as camera:
        inspect = {}
        environment, _ = write_profile(args.profile_tool, folder, camera.url)
        if time_to_line([args.app], "Library window first painted", "stderr", environment, inspect) is None:
            sys.exit("orlentis showed no main window")
        rows.append(("orlentis main window", inspect))
    for name, inspect in rows:
        loader = inspect["loader"]
        milliseconds = f" (~{loader['cycles'] / scale:.0f} ms)" if scale else ""
        print(f"{name}: {objects_at_start(executables[name])} objects mapped before main, "
              f"{len(inspect['objects'])} at its first picture; loader before main "
              f"{loader['cycles'] / 1e6:.0f} M cycles{milliseconds}, {loader['relocations']} relocations, "
              f"{loader['relative']} relative", flush=True)
    if args.verbose:
        for name, inspect in rows:
            print(f"-- {name}:\n  " + "\n  ".join(sorted(inspect["objects"])))


def main_window(args, folder, clip):
    runs = []
    for _ in range(args.repeat):
        with Camera(clip) as camera:
            environment, _ = write_profile(args.profile_tool, folder, camera.url)
            seconds = time_to_line([args.app], "Library window first painted", "stderr", environment)
            if seconds is None:
                sys.exit("orlentis showed no main window")
            runs.append(seconds * 1000)
    print(f"orlentis: main window first painted from process start, ms: {median_text(runs, 0)}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True, help="the orlentis executable")
    parser.add_argument("--profile-tool", required=True, help="the orlentis-demo-profile executable")
    parser.add_argument("--stream-tool", help="the orlentis-stream executable, for part 3")
    parser.add_argument("--repeat", type=int, default=7, help="runs per client (median)")
    parser.add_argument("--parts", default="1,2,3", help="which measurements to run, of 1 to 3")
    parser.add_argument("--verbose", action="store_true", help="list the objects part 3 counts")
    args = parser.parse_args()
    parts = {int(part) for part in args.parts.split(",")}
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", f"-screen 0 {WIDTH}x{HEIGHT}x24 -nolisten tcp",
                               sys.executable, *sys.argv])
    # A desktop session has a session bus; the application and the peers find one here too. What
    # the bus starts (a keyring) keeps its files in a home of its own, not the user's.
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS") and shutil.which("dbus-run-session"):
        os.environ["HOME"] = tempfile.mkdtemp(prefix="orlentis-launch-bench-home-")
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])
    os.environ.setdefault("SDL_AUDIODRIVER", "dummy")
    for needed in ("ffmpeg", "ffplay", "gst-launch-1.0", args.app, args.profile_tool):
        if not shutil.which(needed):
            sys.exit(f"{needed} not found")

    folder = tempfile.mkdtemp(prefix="orlentis-launch-bench-")
    try:
        with LoadReport():
            clip = make_clip(folder, 20, "1920x1080", 30, "8M")
            if 1 in parts:
                print("== first picture from process start", flush=True)
                clients = launch_clients(args, folder)
                names = list(clients)
                runs = {name: [] for name in clients}
                for index in range(args.repeat):
                    # The order turns each round, so no client always follows the same one.
                    for name in names[index % len(names):] + names[:index % len(names)]:
                        # GStreamer is not the target's anchor: a round where it never opened its
                        # window leaves it out instead of ending the benchmark.
                        seconds = measured(name, clients[name], clip, required=not name.startswith("gst"))
                        runs[name].append(seconds * 1000 if seconds is not None else None)
                    fastest = min((name for name in names if name.startswith("ffplay")), key=lambda name: runs[name][-1])
                    print(f"  round {index + 1}: " + ", ".join(f"{name} {runs[name][-1]:.0f}" if runs[name][-1] is not None
                                                               else f"{name} none" for name in names)
                          + f" ms; orlentis / {fastest} {runs['orlentis --camera'][-1] / runs[fastest][-1]:.2f} "
                          f"({load_text()})", flush=True)
                # Only the rounds every client finished pair up.
                complete = [index for index in range(args.repeat) if all(runs[name][index] is not None for name in names)]
                if len(complete) < args.repeat:
                    print(f"(rounds where a peer showed nothing are left out of its figures: "
                          f"{args.repeat - len(complete)} of {args.repeat})")
                runs = {name: [figure for figure in figures if figure is not None] for name, figures in runs.items()}
                runs = {name: figures for name, figures in runs.items() if figures}
                for name, figures in runs.items():
                    print(f"{name}: first picture from process start, ms: {median_text(figures, 0)}", flush=True)
                ours = runs.pop("orlentis --camera")
                ffplay = min((name for name in runs if name.startswith("ffplay")), key=lambda name: statistics.median(runs[name]))
                best = min(runs, key=lambda name: statistics.median(runs[name]))
                for name in dict.fromkeys((ffplay, best)):
                    # Rounds pair by position; a peer's missing round drops the pair with it.
                    pairs = [a / b for a, b in zip(ours, runs[name])] if len(runs[name]) == len(ours) else []
                    if not pairs:
                        print(f"ratio first picture from process start orlentis / {name}: of the medians "
                              f"{statistics.median(ours) / statistics.median(runs[name]):.2f}")
                        continue
                    print(f"ratio first picture from process start orlentis / {name} per round = {median_text(pairs)}; "
                          f"of the medians {statistics.median(ours) / statistics.median(runs[name]):.2f}"
                          + (" (target <= 0.50)" if name == ffplay else ""), flush=True)
            if 2 in parts:
                print("== main window from a cold start", flush=True)
                main_window(args, folder, clip)
            if 3 in parts:
                print("== start-up linking", flush=True)
                linking(args, folder, clip)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
