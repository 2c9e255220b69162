"""A headless GNOME compositor (mutter) for the end-to-end tests: no layer shell, so the program
runs through its XWayland as on X11; no tray, as on stock GNOME; a session bus of the test's own;
clicks through mutter's remote-desktop interface. Every process is stopped by its process id. Like every headless desktop, it moves this process
into mount and network namespaces of its own, with a private X socket directory (isolate())."""

import os
import subprocess

from gi.repository import Gio, GLib

from desktop import Window, wait_until
from headless_desktop import HeadlessDesktop
from sway_desktop import X11_TOOL

SCREEN_WIDTH = 1920
SCREEN_HEIGHT = 1080
# The evdev code of the left mouse button.
BUTTON_LEFT = 0x110
REMOTE_SESSION = "org.gnome.Mutter.RemoteDesktop.Session"


class MutterDesktop(HeadlessDesktop):
    """mutter --wayland --headless with one 1920x1080 virtual monitor; use as a context manager.
    `env` is the environment of its clients (Wayland and X11), with the bus in it."""

    def __init__(self):
        super().__init__()
        self.mutter = None
        self.log = None
        self.input_bus = None
        self.input_session = None

    def __exit__(self, *exc):
        # Mutter ends the remote-desktop session with the connection that made it.
        if self.input_bus is not None:
            self.input_bus.close_sync(None)
            self.input_bus = None
        super().__exit__(*exc)
        if self.log is not None:
            self.log.close()
            self.log = None

    def _start(self):
        runtime = self._start_session("tavelin-mutter-").runtime
        self.env = dict(self.session.env)
        x_sockets = set(os.listdir("/tmp/.X11-unix"))
        self.log = open(os.path.join(self.scratch, "mutter.log"), "wb")
        self.mutter = self._run(
            ["mutter", "--wayland", "--headless", "--virtual-monitor",
             "%dx%d" % (SCREEN_WIDTH, SCREEN_HEIGHT)], self.env,
            stdout=self.log, stderr=self.log)

        def ready():
            sockets = [name for name in os.listdir(runtime)
                       if name.startswith("wayland-") and not name.endswith(".lock")]
            auth = [name for name in os.listdir(runtime)
                    if name.startswith(".mutter-Xwaylandauth")]
            found = set(os.listdir("/tmp/.X11-unix")) - x_sockets
            if not (sockets and auth and found):
                return None
            # The public display: mutter keeps the next number for its own services.
            return (os.path.join(runtime, sockets[0]), ":" + min(found)[1:],
                    os.path.join(runtime, auth[0]))

        wayland, display, auth = wait_until(ready, "mutter's Wayland socket and XWayland")
        self.env.update(WAYLAND_DISPLAY=wayland, DISPLAY=display, XAUTHORITY=auth,
                        XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME")
        wait_until(lambda: self.query("owner", "_NET_WM_CM_S0").strip() != "0",
                   "mutter to composite XWayland's windows")
        self._start_input()

    def query(self, *arguments):
        return subprocess.run([X11_TOOL] + list(arguments), env=self.env, check=True,
                              capture_output=True, text=True, timeout=30).stdout

    def windows(self):
        """XWayland's top-level windows."""
        return [Window(line.split()) for line in self.query("windows").splitlines() if line]

    # --- input ---

    def _remote_desktop(self, path, interface, method, arguments=None, reply_type=None):
        return self.input_bus.call_sync(
            "org.gnome.Mutter.RemoteDesktop", path, interface, method, arguments,
            GLib.VariantType(reply_type) if reply_type else None, Gio.DBusCallFlags.NONE, 10000,
            None)

    def _start_input(self):
        """One remote-desktop session for every click, made with the desktop: mutter drops what
        comes while a new session's devices are still being made."""
        self.input_bus = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.input_session = self._remote_desktop(
            "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession",
            None, "(o)").unpack()[0]
        self._remote_desktop(self.input_session, REMOTE_SESSION, "Start")

    def click(self, x, y):
        """A left click at a point of the screen."""
        # Without a screen cast to place it on, the pointer moves only by steps: first into the
        # top left corner, which holds it, then to the point.
        for step in ((-2.0 * SCREEN_WIDTH, -2.0 * SCREEN_HEIGHT), (float(x), float(y))):
            self._remote_desktop(self.input_session, REMOTE_SESSION, "NotifyPointerMotionRelative",
                                 GLib.Variant("(dd)", step))
        for pressed in (True, False):
            self._remote_desktop(self.input_session, REMOTE_SESSION, "NotifyPointerButton",
                                 GLib.Variant("(ib)", (BUTTON_LEFT, pressed)))
