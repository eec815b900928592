#!/usr/bin/env python3
"""Fails when scripts/run, with a display, leaves its test cameras or its temporary folder behind
once the application has ended: after a quit, a crash, and Ctrl+C in the terminal. The script runs
from a copy of the tree whose application, demo profile writer and test camera are stand-ins.
Usage: check_run_script.py SOURCE-DIR"""
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DEADLINE = 20.0

CAMERA = """\
import os, sys, time
with open(os.environ["RUN_CHECK_PIDS"], "a") as pids:
    pids.write(f"{os.getpid()}\\n")
print("ready 5554", flush=True)
while True:
    time.sleep(1)
"""

PROFILE = """\
#!/bin/sh
echo '{"cameras": [{"id": "00000000-0000-0000-0000-000000000001"}]}'
"""

# The application stand-in: it says it is up, then ends as the case asks.
APPLICATION = """\
#!/bin/sh
echo up >"$RUN_CHECK_UP"
case "$RUN_CHECK_END" in
  quit) exit 0 ;;
  crash) exit 3 ;;
  interrupt) while :; do sleep 0.1; done ;;
esac
"""


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie whose parent has not reaped it yet is gone for the person.
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def wait_until(condition):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def write(path, text, mode=0o644):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    path.chmod(mode)


def run_case(source, end):
    failures = []
    with tempfile.TemporaryDirectory() as root:
        root = pathlib.Path(root)
        tree = root / "tree"
        write(tree / "scripts" / "run", (source / "scripts" / "run").read_text(), 0o755)
        write(tree / "tests" / "Support" / "rtsp_test_camera.py", CAMERA)
        write(tree / "build" / "bin" / "orlentis-demo-profile", PROFILE, 0o755)
        write(tree / "build" / "bin" / "orlentis", APPLICATION, 0o755)
        temporary = root / "tmp"
        temporary.mkdir()
        pids = root / "pids"
        up = root / "up"
        environment = dict(os.environ, DISPLAY=":99", TMPDIR=str(temporary), RUN_CHECK_PIDS=str(pids),
                           RUN_CHECK_UP=str(up), RUN_CHECK_END=end)
        environment.pop("WAYLAND_DISPLAY", None)
        # A session of its own, as a terminal's foreground job has its own process group.
        script = subprocess.Popen([str(tree / "scripts" / "run")], env=environment, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            if not wait_until(up.exists):
                failures.append(f"{end}: the application never started")
            elif end == "interrupt":
                # Ctrl+C signals the terminal's whole foreground process group.
                os.killpg(script.pid, signal.SIGINT)
            script.wait(timeout=DEADLINE)
            cameras = [int(line) for line in pids.read_text().split()] if pids.exists() else []
            if len(cameras) != 3:
                failures.append(f"{end}: {len(cameras)} test cameras started, not 3")
            if not wait_until(lambda: not any(alive(pid) for pid in cameras)):
                left = [pid for pid in cameras if alive(pid)]
                failures.append(f"{end}: test cameras still running after the script ended: {left}")
            if not wait_until(lambda: not any(temporary.iterdir())):
                failures.append(f"{end}: temporary folder left behind: {[p.name for p in temporary.iterdir()]}")
        finally:
            if script.poll() is None:
                os.killpg(script.pid, signal.SIGKILL)
                script.wait()
            if pids.exists():
                for pid in (int(line) for line in pids.read_text().split()):
                    if alive(pid):
                        os.kill(pid, signal.SIGKILL)
    return failures


def main():
    source = pathlib.Path(sys.argv[1])
    if not shutil.which("bash"):
        sys.exit("bash is needed")
    failures = []
    for end in ("quit", "crash", "interrupt"):
        failures += run_case(source, end)
    if failures:
        sys.exit("\n".join(failures))
    print("scripts/run: cameras and temporary folder gone after a quit, a crash and Ctrl+C")


if __name__ == "__main__":
    main()
