"""The tests' own session, started from a user's desktop session: what it hands its programs
names nothing of that session, and its bus starts only the services put in its own directory,
with the session's environment, and ends them with it."""

import os
import stat
import sys
import unittest

from gi.repository import Gio, GLib

from private_session import PrivateSession

HERE = os.path.dirname(os.path.abspath(__file__))
# A user's desktop session, as a test run from its terminal would inherit it.
INVOKING = {
    "PATH": os.environ["PATH"],
    "LANG": "C.UTF-8",
    "HOME": "/home/someone",
    "XDG_CONFIG_HOME": "/home/someone/.config",
    "XDG_DATA_HOME": "/home/someone/.local/share",
    "XDG_CACHE_HOME": "/home/someone/.cache",
    "XDG_STATE_HOME": "/home/someone/.local/state",
    "XDG_RUNTIME_DIR": "/run/user/1000",
    "XDG_DATA_DIRS": "/home/someone/.local/share/flatpak/exports/share:/usr/share",
    "XDG_DESKTOP_PORTAL_DIR": "/usr/share/xdg-desktop-portal/portals",
    "XDG_CURRENT_DESKTOP": "KDE",
    "XDG_SESSION_TYPE": "wayland",
    "DBUS_SESSION_BUS_ADDRESS": "unix:path=/run/user/1000/bus",
    "DISPLAY": ":0",
    "WAYLAND_DISPLAY": "wayland-0",
    "PIPEWIRE_REMOTE": "pipewire-0",
    "KDE_FULL_SESSION": "true",
}
OWN_DIRECTORIES = ["HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                   "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_DESKTOP_PORTAL_DIR"]
SERVICE = "org.freedesktop.impl.portal.desktop.refusing"


def call_bus(connection, method, arguments, reply_type):
    return connection.call_sync(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        arguments, GLib.VariantType(reply_type), Gio.DBusCallFlags.NONE, 10000,
        None).unpack()[0]


def home_of(pid):
    with open("/proc/%d/environ" % pid, "rb") as environ:
        entries = environ.read().split(b"\0")
    return next(entry[len(b"HOME="):].decode() for entry in entries if entry.startswith(b"HOME="))


def running(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as status:
            return status.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class PrivateSessionTest(unittest.TestCase):
    def test_what_it_hands_its_programs_names_nothing_of_the_invoking_session(self):
        with PrivateSession(INVOKING) as session:
            session.start_bus()
            env = session.env
            scratch = session.scratch + os.sep
            for key in OWN_DIRECTORIES:
                with self.subTest(key):
                    self.assertTrue(env[key].startswith(scratch), env[key])
                    self.assertTrue(os.path.isdir(env[key]))
            self.assertEqual(stat.S_IMODE(os.stat(env["XDG_RUNTIME_DIR"]).st_mode), 0o700)
            self.assertTrue(env["DBUS_SESSION_BUS_ADDRESS"].startswith("unix:path=" + scratch))
            self.assertEqual({key: value for key, value in env.items()
                              if INVOKING.get(key) == value},
                             {"PATH": INVOKING["PATH"], "LANG": "C.UTF-8"})
            self.assertEqual(set(env) - set(INVOKING) - {"DBUS_SESSION_BUS_ADDRESS"}, set())
        self.assertFalse(os.path.exists(scratch))

    def test_its_bus_starts_only_its_own_services_in_the_session_and_ends_them(self):
        with PrivateSession(INVOKING) as session:
            connection = Gio.DBusConnection.new_for_address_sync(
                session.start_bus(), Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            # None of the machine's services, the portal frontend among them.
            self.assertEqual(call_bus(connection, "ListActivatableNames", None, "(as)"),
                             ["org.freedesktop.DBus"])
            with open(os.path.join(session.services, SERVICE + ".service"), "w") as file:
                file.write("[D-BUS Service]\nName=%s\nExec=%s -B %s\n" % (
                    SERVICE, sys.executable, os.path.join(HERE, "refusing_portal.py")))
            call_bus(connection, "StartServiceByName", GLib.Variant("(su)", (SERVICE, 0)), "(u)")
            service = call_bus(connection, "GetConnectionUnixProcessID",
                               GLib.Variant("(s)", (SERVICE,)), "(u)")
            self.assertEqual(home_of(service), session.home)
            connection.close_sync(None)
        self.assertFalse(running(service))


if __name__ == "__main__":
    unittest.main()
