"""KDE's own desktop portal on a KWin desktop's session bus: the portal frontend, offered only
KDE's backend (the desktop's portal directory holds its kde.portal alone), and that backend,
whose global shortcuts go to the key daemon KWin hosts. Every process is stopped by its process
id; the frontend can die, as in a crash, and come back."""

import configparser
import os
import shutil
import signal
import subprocess

from gi.repository import Gio, GLib

from desktop import die_with_parent, stop, wait_until

FRONTEND = "/usr/libexec/xdg-desktop-portal"
BACKEND_NAME = "org.freedesktop.impl.portal.desktop.kde"
PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_FILE = "/usr/share/xdg-desktop-portal/portals/kde.portal"
SERVICE_FILE = "/usr/share/dbus-1/services/%s.service" % BACKEND_NAME


def backend_program():
    """Where the distribution installed the backend: the program its bus service starts."""
    service = configparser.ConfigParser(interpolation=None)
    service.read(SERVICE_FILE)
    return service["D-BUS Service"]["Exec"]


class KdePortal:
    """Use as a context manager, on `desktop` (a started KWinDesktop)."""

    def __init__(self, desktop):
        self.scratch = desktop.scratch
        self.env = desktop.env
        self.bus = None
        self.frontend = None
        self.backend = None

    def __enter__(self):
        shutil.copy(PORTAL_FILE, self.env["XDG_DESKTOP_PORTAL_DIR"])
        self.bus = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        try:
            self.backend = self._start([backend_program()], BACKEND_NAME, "kde-portal.log")
            self.start_frontend()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for process in (self.frontend, self.backend):
            if process is not None:
                stop(process)
        if self.bus is not None:
            self.bus.close_sync(None)

    def start_frontend(self):
        self.frontend = self._start([FRONTEND], PORTAL_NAME, "portal-frontend.log")

    def kill_frontend(self):
        """The frontend dies at once, as in a crash, and leaves the bus."""
        stop(self.frontend, signal.SIGKILL)
        self.frontend = None
        wait_until(lambda: not self._has_owner(PORTAL_NAME), "the portal frontend to leave")

    def _start(self, argv, name, log):
        with open(os.path.join(self.scratch, log), "ab") as output:
            process = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=output, stderr=output, preexec_fn=die_with_parent)
        wait_until(lambda: self._has_owner(name), "%s on the bus" % name, timeout=30)
        return process

    def _has_owner(self, name):
        reply = self.bus.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"),
            Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack()[0]
