"""A session dbus-daemon of a test's own, in a temporary folder, and the loop that ends with it.

Shared by the helpers that stand in for a desktop's buses (accessibility_bus.py, status_notifier.py).
"""
import contextlib
import os
import signal
import subprocess
import sys
import tempfile

from gi.repository import GLib

CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


@contextlib.contextmanager
def session_bus(prefix):
    """Starts the daemon and yields its address; stops it and removes its folder on leaving."""
    folder = tempfile.mkdtemp(prefix=prefix)
    socket = os.path.join(folder, "bus")
    config = os.path.join(folder, "bus.conf")
    with open(config, "w") as out:
        out.write(CONFIG.format(socket=socket))
    daemon = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        address = daemon.stdout.readline().strip()
        if not address:
            sys.exit("the bus daemon did not start")
        yield address
    finally:
        daemon.terminate()
        daemon.wait()
        for name in (socket, config):
            if os.path.exists(name):
                os.unlink(name)
        os.rmdir(folder)


def run_until_closed(loop):
    """Runs the loop until standard input closes or the process is terminated."""
    def finish(*_):
        loop.quit()
        return False

    signal.signal(signal.SIGTERM, lambda *_: GLib.idle_add(finish))
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN, finish)
    loop.run()
