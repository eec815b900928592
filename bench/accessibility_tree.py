"""The application's accessibility tree over a private D-Bus, and real X input on what it names.

Qt exports its widget tree over AT-SPI (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1) once it finds an
accessibility bus: a private dbus-daemon, with no service folders, that also answers
org.a11y.Bus.GetAddress with its own address serves as both. No screen reader or registry is needed.
"""
import os
import subprocess
import threading
import time

import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

BUS_XML = """<node><interface name="org.a11y.Bus">
<method name="GetAddress"><arg type="s" direction="out"/></method></interface></node>"""
CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir={dir}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>"""
ACCESSIBLE = "org.a11y.atspi.Accessible"


class Bus:
    """A private session bus that also answers as the accessibility bus (org.a11y.Bus)."""

    def __init__(self, folder):
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as out:
            out.write(CONFIG.format(dir=folder))
        self.daemon = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address"], stderr=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, text=True)
        self.address = self.daemon.stdout.readline().strip()
        self.connection = Gio.DBusConnection.new_for_address_sync(
            self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        info = Gio.DBusNodeInfo.new_for_xml(BUS_XML).interfaces[0]
        self.context = GLib.MainContext()
        self.loop = GLib.MainLoop(self.context)
        ready = threading.Event()

        def serve():
            self.context.push_thread_default()
            self.connection.register_object("/org/a11y/bus", info, self._call, None, None)
            self.connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", GLib.Variant("(su)", ("org.a11y.Bus", 4)), None,
                                      Gio.DBusCallFlags.NONE, -1, None)
            ready.set()
            self.loop.run()

        threading.Thread(target=serve, daemon=True).start()
        ready.wait(10)

    def _call(self, connection, sender, path, interface, method, parameters, invocation):
        invocation.return_value(GLib.Variant("(s)", (self.address,)))

    def close(self):
        self.loop.quit()
        self.daemon.terminate()
        self.daemon.wait()

    def call(self, name, path, interface, method, args=None, reply=None, timeout=5000):
        return self.connection.call_sync(name, path, interface, method, args,
                                         GLib.VariantType(reply) if reply else None,
                                         Gio.DBusCallFlags.NONE, timeout, None).unpack()

    def app_name(self, pid):
        """The connection of process `pid` that exports an accessibility tree."""
        names = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames")[0]
        for name in names:
            if not name.startswith(":"):
                continue
            try:
                owner = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))[0]
                if owner != pid:
                    continue
                self.call(name, "/org/a11y/atspi/accessible/root", ACCESSIBLE, "GetChildren", timeout=2000)
                return name
            except GLib.Error:
                continue
        return None


class Tree:
    """Nodes of one application's tree: (path, name, role name)."""

    def __init__(self, bus, name):
        self.bus = bus
        self.name = name

    def _get(self, path, prop):
        return self.bus.call(self.name, path, "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", (ACCESSIBLE, prop)))[0]

    def nodes(self, path="/org/a11y/atspi/accessible/root", depth=0):
        try:
            children = self.bus.call(self.name, path, ACCESSIBLE, "GetChildren")[0]
        except GLib.Error:
            return
        for _, child in children:
            try:
                name = self._get(child, "Name")
                role = self.bus.call(self.name, child, ACCESSIBLE, "GetRoleName")[0]
            except GLib.Error:
                continue
            yield child, name, role
            if depth < 40:
                yield from self.nodes(child, depth + 1)

    def find(self, name, role=None, timeout=20.0, showing=True):
        limit = time.monotonic() + timeout
        while time.monotonic() < limit:
            for path, node_name, node_role in self.nodes():
                if node_name == name and (role is None or node_role == role):
                    if not showing or self.showing(path):
                        return path
            time.sleep(0.3)
        return None

    def showing(self, path):
        try:
            states = self.bus.call(self.name, path, ACCESSIBLE, "GetState")[0]
        except GLib.Error:
            return False
        # ATSPI_STATE_SHOWING is 25, VISIBLE 30.
        return bool(states[0] & (1 << 25)) and bool(states[0] & (1 << 30))

    def centre(self, path):
        x, y, w, h = self.bus.call(self.name, path, "org.a11y.atspi.Component", "GetExtents",
                                   GLib.Variant("(u)", (0,)))[0]
        return x + w // 2, y + h // 2

    def children(self, path):
        return [child for _, child in self.bus.call(self.name, path, ACCESSIBLE, "GetChildren")[0]]


def xdotool(*arguments):
    return subprocess.run(["xdotool", *map(str, arguments)], capture_output=True, text=True).stdout


def click(tree, path, button=1):
    x, y = tree.centre(path)
    xdotool("mousemove", "--sync", x, y)
    time.sleep(0.1)
    xdotool("click", button)


def type_into(tree, path, text):
    click(tree, path)
    time.sleep(0.2)
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", 20, text)
