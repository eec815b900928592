"""Driving windows on an X display from a benchmark, as a person does: xdotool for keys, clicks and
window searches, and a deadline for what the application does asynchronously."""
import subprocess
import time


def xdotool(*arguments):
    """xdotool's words on stdout (window ids for a search), or none when it failed."""
    done = subprocess.run(["xdotool", *arguments], capture_output=True, text=True)
    return done.stdout.split() if done.returncode == 0 else []


def wait_for(condition, timeout):
    """The first true value of `condition`, polled every 0.1 s, or None after `timeout` seconds."""
    limit = time.monotonic() + timeout
    while time.monotonic() < limit:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return None
