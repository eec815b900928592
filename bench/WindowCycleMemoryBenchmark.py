#!/usr/bin/env python3
"""Closing and reopening a group window or the Camera Panel, over and over, in the running application.

The application runs on a profile written for it: N live test cameras (a moving ball with AAC
audio, digest authentication) in one group, Auto Start off. Each cycle asks the running instance
for the group window (`orlentis --group <UUID>`, which hands the request over and exits), lets it
play for --hold seconds, closes it as a user does (the window manager's Close, Alt+F4 under
openbox), waits --settle seconds (the application gives freed memory back to the system a few
seconds after a playback window closes) and reads the application's resident set, threads and
descriptors. The anchor is the application itself before its first window.

--window panel cycles the Camera Panel instead, with every camera chosen for it: there is no tray
here, so each cycle opens it from the main window's Window menu (Alt+W, Down, Return) and closes it
with Alt+F4. In both, each camera serves a pipeline per client (--per-client): a cycled run starts
and stops hundreds of sessions, and the camera's shared pipeline stopped answering DESCRIBE after
about 60 of them had come and gone, so the run measured the camera rather than the application.

Prints the resident set at the start, after the first cycle and at each quarter, and the growth over
the second half of the cycles; target: at most 5 MB. Threads and descriptors must stay flat. Without
a display it runs itself under xvfb-run and starts openbox there; it needs xdotool and openbox. The
load is printed at the start and at the end: memory does not depend on it much, but a cycle takes
longer on a busy machine.
Usage: WindowCycleMemoryBenchmark.py --app build/bin/orlentis --profile-tool build/bin/orlentis-demo-profile
                                     [--window group|panel] [--cycles 200] [--tiles 4] [--hold 2] [--settle 4]
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from bench_camera import Camera, LoadReport
import x_session
from x_session import xdotool

WIDTH, HEIGHT = 1920, 1200
GROUP = "Cycled"
PANEL = "Camera Panel"
MAIN = "Orlentis"
TIMEOUT = 60.0


def status(pid):
    """Resident set (kB), threads and open descriptors of a running process."""
    with open(f"/proc/{pid}/status") as text:
        rss = next(int(line.split()[1]) for line in text if line.startswith("VmRSS:"))
    return rss, len(os.listdir(f"/proc/{pid}/task")), len(os.listdir(f"/proc/{pid}/fd"))


def wait_for(condition, timeout=TIMEOUT):
    return x_session.wait_for(condition, timeout)


def visible_window(title):
    return (xdotool("search", "--onlyvisible", "--name", f"^{title}$") or [None])[0]


def group_window():
    return visible_window(GROUP)


def write_profile(tool, folder, urls, extra=()):
    environment = dict(os.environ)
    for name, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data"),
                      ("XDG_RUNTIME_DIR", "runtime")):
        os.makedirs(os.path.join(folder, sub), mode=0o700)
        environment[name] = os.path.join(folder, sub)
    environment["HOME"] = folder
    environment["QT_QPA_PLATFORM"] = "xcb"
    environment["ORLENTIS_LOG_LEVEL"] = "info"
    cameras = [f"Cam{i}={url}" for i, url in enumerate(urls)]
    written = subprocess.run([tool, "--user", "admin", "--password", "demo", "--group", GROUP, "--no-auto-start",
                              *extra, *cameras], env=environment, capture_output=True, text=True)
    if written.returncode != 0:
        sys.exit("the profile could not be written:\n" + written.stderr)
    return environment, json.loads(written.stdout)["group"]


def start_app(app, environment, log_path):
    """The application, its log drained to a file; returns once its main window has painted."""
    log = open(log_path, "w")
    process = subprocess.Popen([app], env=environment, stdin=subprocess.DEVNULL, stdout=log,
                               stderr=subprocess.PIPE, text=True)
    painted = threading.Event()

    def drain():
        for line in process.stderr:
            log.write(line)
            if "Library window first painted" in line:
                painted.set()

    threading.Thread(target=drain, daemon=True).start()
    if not painted.wait(TIMEOUT):
        process.kill()
        sys.exit(f"the application showed no main window; its log is {log_path}")
    return process


def start_group_app(args, folder, panel=False, per_client=False):
    """`args.tiles` test cameras, a profile with their group (and the panel's choice of them), and the
    application on it. per_client: a camera pipeline per session, for runs that start many."""
    camera_arguments = ["--auth", "digest", "--user", "admin", "--password", "demo", "--pattern", "ball"]
    if per_client:
        camera_arguments.append("--per-client")
    cameras = [Camera(None, camera_arguments) for _ in range(args.tiles)]
    environment, group = write_profile(args.profile_tool, os.path.join(folder, "profile"),
                                       [camera.url for camera in cameras], ["--menu-bar"] if panel else [])
    process = start_app(args.app, environment, os.path.join(folder, "app.log"))
    return cameras, environment, group, process


def stop_group_app(process, cameras):
    """Quits the application as a session's end would, then stops its cameras."""
    if process:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    for camera in cameras:
        camera.__exit__()


def open_group(app, environment, group):
    subprocess.run([app, "--group", group], env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=TIMEOUT)
    window = wait_for(group_window)
    if not window:
        sys.exit("the group window did not open")
    return GROUP, window


def open_panel(*_):
    # The Window menu opens with its first item ("Show Main Window") current; the panel is next.
    for _ in range(10):
        main_window = wait_for(lambda: visible_window(MAIN))
        if not main_window:
            sys.exit("the main window is not shown")
        xdotool("windowactivate", "--sync", main_window, "key", "alt+w")
        time.sleep(0.3)
        xdotool("key", "Down", "Return")
        window = wait_for(lambda: visible_window(PANEL), 5)
        if window:
            return PANEL, window
        xdotool("key", "Escape")
    sys.exit("the Camera Panel did not open")


def cycle(opener, app, environment, group, hold, settle):
    title, window = opener(app, environment, group)
    time.sleep(hold)
    # A busy application can miss the first key: ask again until the window has gone.
    for _ in range(10):
        xdotool("windowactivate", "--sync", window, "key", "alt+F4")
        if wait_for(lambda: visible_window(title) is None, 5):
            break
    else:
        sys.exit(f"the {title} window did not close")
    time.sleep(settle)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True, help="the orlentis executable")
    parser.add_argument("--profile-tool", required=True, help="the orlentis-demo-profile executable")
    parser.add_argument("--window", choices=["group", "panel"], default="group",
                        help="the window cycled: the group's, or the Camera Panel with every camera in it")
    parser.add_argument("--cycles", type=int, default=200)
    parser.add_argument("--tiles", type=int, default=4)
    parser.add_argument("--hold", type=float, default=2.0, help="seconds the window plays")
    parser.add_argument("--settle", type=float, default=4.0, help="seconds after a close before reading memory")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", f"-screen 0 {WIDTH}x{HEIGHT}x24 -nolisten tcp",
                               sys.executable, *sys.argv])
    for needed in ("xdotool", "openbox", args.app, args.profile_tool):
        if not shutil.which(needed):
            sys.exit(f"{needed} not found")
    # The window manager closes a window as a user does; a window manager already running is kept.
    manager = None
    if not subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                          text=True).stdout.count("window id"):
        manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)

    folder = tempfile.mkdtemp(prefix="orlentis-cycle-bench-")
    cameras = []
    process = None
    try:
        with LoadReport():
            panel = args.window == "panel"
            cameras, environment, group, process = start_group_app(args, folder, panel, per_client=True)
            opener = open_panel if panel else open_group
            what = "Camera Panel" if panel else "group window"
            time.sleep(args.settle)
            start = status(process.pid)
            print(f"{args.tiles}-tile {what} opened and closed {args.cycles} times (plays {args.hold:g} s, "
                  f"memory read {args.settle:g} s after each close)", flush=True)
            print(f"before the first window: RSS {start[0] / 1024:.1f} MB, {start[1]} threads, {start[2]} descriptors",
                  flush=True)
            marks = sorted({1, *(args.cycles * q // 4 for q in (1, 2, 3, 4))} - {0})
            figures = {}
            started = time.monotonic()
            for number in range(1, args.cycles + 1):
                cycle(opener, args.app, environment, group, args.hold, args.settle)
                figures[number] = status(process.pid)
                if number in marks:
                    rss, threads, descriptors = figures[number]
                    print(f"cycle {number}: RSS {rss / 1024:.1f} MB, {threads} threads, {descriptors} descriptors "
                          f"({time.monotonic() - started:.0f} s)", flush=True)
            half = max(1, args.cycles // 2)
            growth = (figures[args.cycles][0] - figures[half][0]) / 1024
            threads = {f[1] for n, f in figures.items() if n >= half}
            descriptors = {f[2] for n, f in figures.items() if n >= half}
            print(f"RSS growth over cycles {half}-{args.cycles} = {growth:.1f} MB (target <= 5 MB); over all cycles "
                  f"{(figures[args.cycles][0] - start[0]) / 1024:.1f} MB")
            # One reading is noisy (the allocator returns memory in steps): medians of 20 cycles.
            window = min(20, half)
            def median_mb(last):
                values = sorted(figures[n][0] for n in range(last - window + 1, last + 1))
                return values[len(values) // 2] / 1024
            if args.cycles >= 2 * window:
                print(f"{window}-cycle medians: cycles {half - window + 1}-{half} {median_mb(half):.1f} MB, "
                      f"cycles {args.cycles - window + 1}-{args.cycles} {median_mb(args.cycles):.1f} MB: "
                      f"{median_mb(args.cycles) - median_mb(half):.1f} MB over the last {args.cycles - half} cycles")
            print(f"threads over cycles {half}-{args.cycles}: {min(threads)}-{max(threads)}; descriptors "
                  f"{min(descriptors)}-{max(descriptors)} (target: flat)")
    finally:
        stop_group_app(process, cameras)
        if manager:
            manager.terminate()
            manager.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
