#!/usr/bin/python3
"""A camera added in the editor, deleted from the library, then Ctrl+Q: N runs of the real application.

Each run starts the application on a fresh profile (its own HOME and XDG folders) on an Xvfb display
of its own with openbox, and drives it as a person does: Ctrl+N, the RTSP URL kind, a name and the
local test camera's address typed in, Add Camera; with --play the card is clicked and the camera's
window plays for that many seconds; the card's actions menu, Delete, the alert's Delete; Ctrl+Q in
the library window. Controls are found by their accessible names over a private accessibility bus
(accessibility_tree.py) and clicked with xdotool. Prints per run the exit status, a signal if any,
and whatever reached stderr besides the platform log (which goes there where there is no journald,
kept at warnings here and listed once at the end). A run is clean with status 0, no signal and
nothing else on stderr. It needs Xvfb, openbox, xdotool and dbus-daemon.
Usage: DeleteCameraQuitCheck.py --app build/bin/orlentis [--runs 10] [--play SECONDS] [--shots FOLDER]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from gi.repository import GLib

from accessibility_tree import Bus, Tree, click, type_into, xdotool
from bench_camera import Camera


def shot(folder, name):
    """A screenshot of the display at a step, when a folder for them was given."""
    if folder:
        subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], capture_output=True)


def wait_window(pid, title, timeout=30):
    limit = time.monotonic() + timeout
    while time.monotonic() < limit:
        found = xdotool("search", "--onlyvisible", "--pid", pid, "--name", f"^{title}$").split()
        if found:
            return found[0]
        time.sleep(0.2)
    return None


def run_once(app, folder, url, shots, play):
    profile = os.path.join(folder, "profile")
    env = dict(os.environ)
    for var, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data"),
                     ("XDG_RUNTIME_DIR", "runtime")):
        os.makedirs(os.path.join(profile, sub), mode=0o700)
        env[var] = os.path.join(profile, sub)
    env["HOME"] = profile
    env["QT_QPA_PLATFORM"] = "xcb"
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    # The platform log goes to stderr where there is no journald: keep its warnings and errors only.
    env["ORLENTIS_LOG_LEVEL"] = "warning"
    bus = Bus(folder)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
    stderr_path = os.path.join(folder, "stderr.txt")
    err = open(stderr_path, "w")
    process = subprocess.Popen([app], env=env, stdin=subprocess.DEVNULL, stdout=err, stderr=err)
    outcome = {}
    try:
        name = None
        for _ in range(200):
            name = bus.app_name(process.pid)
            if name:
                break
            time.sleep(0.1)
        if not name:
            raise RuntimeError("no accessibility tree")
        tree = Tree(bus, name)
        add = tree.find("Add", timeout=30)
        if not add:
            raise RuntimeError("no Add button")
        time.sleep(1)
        xdotool("key", "ctrl+n")
        field = tree.find("Name", role="text", timeout=20)
        if not field:
            shot(shots, "no-editor")
            raise RuntimeError("the editor did not open")
        kind = next((path for path, node_name, role in tree.nodes() if node_name == "RTSP URL" and role != "text"), None)
        if not kind:
            shot(shots, "no-kind")
            raise RuntimeError("no RTSP URL kind")
        click(tree, kind)
        time.sleep(0.5)
        field = tree.find("Name", role="text", timeout=10)
        type_into(tree, field, "Doomed")
        endpoint = tree.find("RTSP URL", role="text", timeout=10)
        if not endpoint:
            shot(shots, "no-endpoint")
            raise RuntimeError("no address field")
        type_into(tree, endpoint, url)
        xdotool("key", "Tab")
        time.sleep(0.5)
        save = tree.find("Add Camera", role="push button", timeout=10)
        if not save:
            shot(shots, "no-save")
            raise RuntimeError("no Save")
        click(tree, save)
        card = tree.find("Doomed", timeout=30)
        shot(shots, "added")
        if not card:
            shot(shots, "no-card")
            raise RuntimeError("the camera did not appear in the library")
        time.sleep(2)  # let its snapshot/feed start
        if play:
            # The card plays on a click on its picture; the camera's window plays while it is deleted.
            x, y, w, h = tree.bus.call(name, card, "org.a11y.atspi.Component", "GetExtents",
                                       GLib.Variant("(u)", (0,)))[0]
            xdotool("mousemove", "--sync", x + w // 2, y + h // 3)
            xdotool("click", 1)
            if not wait_window(process.pid, "Doomed"):
                shot(shots, "no-window")
                raise RuntimeError("the camera's window did not open")
            time.sleep(play)
            shot(shots, "playing")
            library = wait_window(process.pid, "Orlentis")
            xdotool("windowactivate", "--sync", library)
            time.sleep(0.5)
        # The card's menu button ("…"), found again: the library rebuilds its cards as snapshots arrive.
        button = tree.find("Actions for Doomed", timeout=10)
        if not button:
            shot(shots, "no-menu")
            raise RuntimeError("no actions menu on the card")
        click(tree, button)
        time.sleep(0.7)
        xdotool("key", "Up")
        time.sleep(0.2)
        xdotool("key", "Return")
        alert_delete = None
        limit = time.monotonic() + 10
        while time.monotonic() < limit and not alert_delete:
            for path, node_name, role in tree.nodes():
                if node_name == "Delete" and role == "push button" and tree.showing(path):
                    alert_delete = path
                    break
            time.sleep(0.3)
        if not alert_delete:
            shot(shots, "no-alert")
            raise RuntimeError("no Delete Camera? alert")
        click(tree, alert_delete)
        limit = time.monotonic() + 20
        while time.monotonic() < limit:
            if not any(n == "Doomed" for _, n, _r in tree.nodes()):
                break
            time.sleep(0.3)
        else:
            shot(shots, "not-deleted")
            raise RuntimeError("the camera stayed")
        shot(shots, "deleted")
        time.sleep(1)
        window = wait_window(process.pid, "Orlentis", 5)
        if window:
            xdotool("windowactivate", "--sync", window)
        xdotool("key", "ctrl+q")
        started = time.monotonic()
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            shot(shots, "no-quit")
            raise RuntimeError("still running 30 s after Ctrl+Q")
        outcome["quit"] = time.monotonic() - started
    except Exception as error:
        outcome["error"] = str(error)
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGKILL)
            process.wait()
        err.close()
        bus.close()
    outcome["status"] = process.returncode
    with open(stderr_path) as text:
        outcome["stderr"] = text.read()
    return outcome


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--shots", help="a folder for screenshots of the steps and of a failure")
    parser.add_argument("--play", type=float, default=0, help="seconds the camera's window plays before the delete")
    args = parser.parse_args()
    app = os.path.abspath(args.app)
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    # A display number of its own: the first without a lock from 90 up.
    display = next(n for n in range(90, 200) if not os.path.exists(f"/tmp/.X{n}-lock"))
    xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                            stderr=subprocess.DEVNULL)
    os.environ["DISPLAY"] = f":{display}"
    while not os.path.exists(f"/tmp/.X11-unix/X{display}"):
        time.sleep(0.05)
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    camera = Camera(None, [])
    url = camera.url
    clean = 0
    logged = set()
    try:
        for number in range(1, args.runs + 1):
            folder = tempfile.mkdtemp(prefix="orlentis-delete-quit-")
            outcome = run_once(app, folder, url, args.shots, args.play)
            status = outcome["status"]
            # The platform log's own lines (where there is no journald) are kept apart from anything
            # else on stderr: Qt's warnings, a library's complaint, a crash.
            lines = [line for line in outcome["stderr"].splitlines() if line.strip()]
            stray = [line for line in lines if not line.startswith("nimbra.")]
            logged.update(line.split(" → ")[0] for line in lines if line.startswith("nimbra."))
            outcome["stderr"] = "\n".join(stray)
            ok = status == 0 and not stray and "error" not in outcome
            clean += ok
            signal_text = f", signal {signal.Signals(-status).name}" if status is not None and status < 0 else ""
            print(f"run {number}: exit status {status}{signal_text}, quit in {outcome.get('quit', float('nan')):.2f} s, "
                  f"stderr outside the log {len(outcome['stderr'])} bytes{', ' + outcome['error'] if 'error' in outcome else ''}",
                  flush=True)
            if outcome["stderr"].strip():
                print("  " + outcome["stderr"].strip().replace("\n", "\n  ")[:3000], flush=True)
            shutil.rmtree(folder, ignore_errors=True)
        print(f"{clean} of {args.runs} runs clean (status 0, no signal, nothing on stderr but the platform log's warnings)")
        print("the platform log's warnings (no journald here), by place:\n  " + "\n  ".join(sorted(logged)))
    finally:
        camera.__exit__()
        wm.terminate()
        wm.wait()
        xvfb.terminate()
        xvfb.wait()
    return 0 if clean == args.runs else 1


if __name__ == "__main__":
    sys.exit(main())
