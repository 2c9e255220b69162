"""A desktop portal backend that refuses everything, as foreign_machine.sh installs it: every
access dialog is answered no, every global-shortcuts session is refused, and the lockdown
disables the camera. Started by the bus it is activated on."""

from gi.repository import GLib

from portal_backend import (ACCESS, GLOBAL_SHORTCUTS, LOCKDOWN, PORTAL_PATH, interfaces, respond,
                            serve)

BUS_NAME = "org.freedesktop.impl.portal.desktop.refusing"
# The answer of a request the user cancelled.
CANCELLED = 1

INTERFACES = interfaces(ACCESS, LOCKDOWN, GLOBAL_SHORTCUTS)


def refuse(connection, sender, path, interface, method, args, invocation):
    respond(invocation, CANCELLED)


def get_property(connection, sender, path, interface, name):
    if name == "version":
        return GLib.Variant("u", 1)
    return GLib.Variant("b", True)


def register(connection):
    for interface in INTERFACES.interfaces:
        connection.register_object(PORTAL_PATH, interface, refuse, get_property, None)


if __name__ == "__main__":
    serve(BUS_NAME, register)
