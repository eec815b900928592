#!/usr/bin/python3
"""A private accessibility bus, as a desktop's assistive technology provides one.

Starts a session dbus-daemon of its own in a temporary folder and answers org.a11y.Bus.GetAddress
on it with that same bus, so an application started with DBUS_SESSION_BUS_ADDRESS set to it (and
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1) exports its accessibility tree there, as under a screen reader.
Prints "ready <address>" once the bus answers; ends, with the daemon, when its standard input
closes or it is terminated.
"""
import os
import signal
import subprocess
import sys
import tempfile

from gi.repository import Gio, GLib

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

INTERFACES = """<node>
  <interface name="org.a11y.Bus"><method name="GetAddress"><arg type="s" direction="out"/></method></interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="read"/>
    <property name="ScreenReaderEnabled" type="b" access="read"/>
  </interface>
</node>"""


def main():
    folder = tempfile.mkdtemp(prefix="orlentis-a11y-")
    socket = os.path.join(folder, "bus")
    config = os.path.join(folder, "bus.conf")
    with open(config, "w") as out:
        out.write(CONFIG.format(socket=socket))
    daemon = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = daemon.stdout.readline().strip()
    if not address:
        sys.exit("the bus daemon did not start")
    loop = GLib.MainLoop()

    def finish(*_):
        loop.quit()
        return False

    signal.signal(signal.SIGTERM, lambda *_: GLib.idle_add(finish))
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN, finish)
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
    connection.register_object("/org/a11y/bus", node.interfaces[0],
                               lambda c, s, p, i, m, args, call: call.return_value(GLib.Variant("(s)", (address,))),
                               None, None)
    connection.register_object("/org/a11y/bus", node.interfaces[1], None,
                               lambda c, s, p, i, name: GLib.Variant("b", True), None)
    connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                         GLib.Variant("(su)", ("org.a11y.Bus", 4)), None, Gio.DBusCallFlags.NONE, -1, None)
    print("ready " + address, flush=True)
    try:
        loop.run()
    finally:
        daemon.terminate()
        daemon.wait()
        for name in (socket, config):
            if os.path.exists(name):
                os.unlink(name)
        os.rmdir(folder)


if __name__ == "__main__":
    main()
