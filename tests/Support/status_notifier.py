#!/usr/bin/python3
"""A desktop's session bus, with or without a tray on it.

`status_notifier.py bus` starts a session dbus-daemon of its own in a temporary folder, with nothing
on it, and prints "ready <address>" once it answers; it ends, with the daemon, when its standard
input closes or it is terminated.

`status_notifier.py watcher` joins the bus of DBUS_SESSION_BUS_ADDRESS as a desktop panel's tray
does: it owns org.kde.StatusNotifierWatcher with a host registered, prints "ready", then
"item <service>" for every StatusNotifierItem that registers with it. It leaves the bus (and the
name) when its standard input closes or it is terminated.
"""
import sys

from gi.repository import Gio, GLib

from private_bus import run_until_closed, session_bus

WATCHER = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>"""


def bus():
    with session_bus("orlentis-session-") as address:
        print("ready " + address, flush=True)
        run_until_closed(GLib.MainLoop())


def watcher():
    items = []
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(WATCHER)

    def call(conn, sender, path, interface, method, args, invocation):
        if method == "RegisterStatusNotifierItem":
            service = args.unpack()[0]
            # An item may name its object path instead of its bus name; the sender is the service then.
            name = sender if service.startswith("/") else service
            items.append(name)
            print("item " + name, flush=True)
            conn.emit_signal(None, path, interface, "StatusNotifierItemRegistered", GLib.Variant("(s)", (name,)))
        invocation.return_value(None)

    def get(conn, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    connection.register_object("/StatusNotifierWatcher", node.interfaces[0], call, get, None)
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "RequestName", GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 4)),
                                 None, Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != 1:
        sys.exit("the watcher's name is taken")
    print("ready", flush=True)
    run_until_closed(GLib.MainLoop())
    connection.close_sync(None)


if __name__ == "__main__":
    {"bus": bus, "watcher": watcher}[sys.argv[1]]()
