"""What the desktop portal backends of the tests share: the backend interfaces they serve, as the
portal frontend calls them, the answer to a request, and the service's life on its bus. It lives
with the tests' session because a machine's bus starts one of them (refusing_portal.py) from
here, with no search path of the tests'."""

import os
import sys
from xml.etree import ElementTree

from gi.repository import Gio, GLib

PORTAL_PATH = "/org/freedesktop/portal/desktop"

# The backend interfaces as xdg-desktop-portal publishes them for backends to implement.
PUBLISHED_INTERFACES = "/usr/share/dbus-1/interfaces"


def published(name):
    """The <interface> element of `name` from its published definition."""
    tree = ElementTree.parse(os.path.join(PUBLISHED_INTERFACES, name + ".xml"))
    return ElementTree.tostring(tree.getroot().find("interface[@name='%s']" % name),
                                encoding="unicode")


ACCESS = published("org.freedesktop.impl.portal.Access")
LOCKDOWN = published("org.freedesktop.impl.portal.Lockdown")
GLOBAL_SHORTCUTS = published("org.freedesktop.impl.portal.GlobalShortcuts")


def interfaces(*definitions):
    """The introspection data of the interfaces, each an <interface> element."""
    return Gio.DBusNodeInfo.new_for_xml("<node>%s</node>" % "".join(definitions))


def respond(invocation, response, results=None):
    """Answers a request as the frontend expects: 0 granted, 1 cancelled, 2 otherwise ended."""
    invocation.return_value(GLib.Variant("(ua{sv})", (response, results or {})))


def serve(bus_name, start):
    """Runs the backend `start(connection)` registers, under `bus_name`, until its bus or its name
    goes. Given a bus address as its argument, as the tests start it, it joins that bus and
    writes "ready" once the name is its own; without one, as a bus starts it, the session bus."""
    if len(sys.argv) > 1:
        connection = Gio.DBusConnection.new_for_address_sync(
            sys.argv[1], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

        def acquired(*_):
            print("ready", flush=True)
    else:
        connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        acquired = None
    backend = start(connection)
    loop = GLib.MainLoop()
    connection.connect("closed", lambda *_: loop.quit())
    Gio.bus_own_name_on_connection(connection, bus_name, Gio.BusNameOwnerFlags.NONE, acquired,
                                   lambda *_: loop.quit())
    loop.run()
    return backend
