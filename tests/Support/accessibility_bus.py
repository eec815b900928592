#!/usr/bin/python3
"""A private accessibility bus, as a desktop's assistive technology provides one.

Starts a session dbus-daemon of its own in a temporary folder and answers org.a11y.Bus.GetAddress
on it with that same bus, so an application started with DBUS_SESSION_BUS_ADDRESS set to it (and
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1) exports its accessibility tree there, as under a screen reader.
Prints "ready <address>" once the bus answers; ends, with the daemon, when its standard input
closes or it is terminated.
"""
from gi.repository import Gio, GLib

from private_bus import run_until_closed, session_bus

INTERFACES = """<node>
  <interface name="org.a11y.Bus"><method name="GetAddress"><arg type="s" direction="out"/></method></interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="read"/>
    <property name="ScreenReaderEnabled" type="b" access="read"/>
  </interface>
</node>"""


def main():
    with session_bus("orlentis-a11y-") as address:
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
        run_until_closed(GLib.MainLoop())


if __name__ == "__main__":
    main()
