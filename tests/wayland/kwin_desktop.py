"""A headless KDE compositor (KWin) for the end-to-end tests: layer shell, so the program draws
its overlay natively; no panel, so no tray; a session bus of the test's own; pictures through
KWin's ScreenShot2 interface; keys and clicks through KWin's own fake input device, which KWin
treats like a real one (its global shortcuts see the keys). Every process is stopped by its
process id. Like every headless
desktop, it moves this process into mount and network namespaces of its own (isolate()).

Debian's kwin_wayland carries a file capability that some sandboxes refuse to run; a plain copy
of it runs. Pictures need GObject's bindings (python3-gi): the distribution's own interpreter."""

import os
import shutil
import subprocess

from gi.repository import Gio, GLib

from desktop import wait_until
from headless_desktop import HeadlessDesktop

SCREEN_WIDTH = 1920
SCREEN_HEIGHT = 1080
INPUT_TOOL = os.environ.get("TAVELIN_KWIN_INPUT", "")
# The evdev code of the left mouse button.
BUTTON_LEFT = 0x110


class KWinDesktop(HeadlessDesktop):
    """kwin_wayland --virtual with one 1920x1080 output; use as a context manager. `env` is the
    environment of its clients (Wayland and X11), with the bus in it. `config` maps the names
    of configuration files to their text, in place before KWin reads them (KWin keeps the
    desktop's global shortcuts, in kglobalshortcutsrc). `scale` is the output's scale."""

    def __init__(self, config=None, scale=1):
        super().__init__()
        self.config = config or {}
        self.scale = scale
        self.kwin = None
        self.log = None
        self.input = None

    def _start(self):
        runtime = self._start_session("tavelin-kwin-").runtime
        self.env = dict(self.session.env)
        for name, text in self.config.items():
            with open(os.path.join(self.env["XDG_CONFIG_HOME"], name), "w",
                      encoding="utf-8") as file:
                file.write(text)
        kwin = os.path.join(self.scratch, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        x_sockets = set(os.listdir("/tmp/.X11-unix"))
        self.log = open(os.path.join(self.scratch, "kwin.log"), "wb")
        self.kwin = self._run(
            [kwin, "--virtual", "--xwayland", "--width", str(SCREEN_WIDTH), "--height",
             str(SCREEN_HEIGHT), "--scale", str(self.scale), "--socket", "wayland-tavelin",
             "--no-lockscreen"],
            dict(self.env, KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1",
                 KWIN_WAYLAND_NO_PERMISSION_CHECKS="1"), stdout=self.log, stderr=self.log)
        socket = os.path.join(runtime, "wayland-tavelin")

        def x_display():
            found = set(os.listdir("/tmp/.X11-unix")) - x_sockets
            return ":" + min(found)[1:] if found else None

        wait_until(lambda: os.path.exists(socket), "KWin's Wayland socket", timeout=30)
        display = wait_until(x_display, "KWin's XWayland", timeout=30)
        self.env.update(WAYLAND_DISPLAY=socket, DISPLAY=display, XDG_SESSION_TYPE="wayland",
                        XDG_CURRENT_DESKTOP="KDE")
        self.background = wait_until(self._picture_taken, "a picture from KWin", timeout=30)
        # Made with the desktop, well before its first key or click.
        self.input = self._run([INPUT_TOOL], self.env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
        if self.input.stdout.readline().strip() != "ready":
            raise AssertionError("no fake input device on KWin")

    def __exit__(self, *exc):
        super().__exit__(*exc)
        if self.log is not None:
            self.log.close()
            self.log = None
        if self.input is not None:
            self.input.stdin.close()
            self.input.stdout.close()
            self.input = None

    # --- input ---

    def _send_input(self, command):
        self.input.stdin.write(command + "\n")
        self.input.stdin.flush()
        if self.input.stdout.readline().strip() != "ok":
            raise AssertionError("KWin did not take %r" % command)

    def press_keys(self, *codes):
        """Presses the keys (evdev codes) in order and releases them in reverse."""
        for code in codes:
            self._send_input("key %d 1" % code)
        for code in reversed(codes):
            self._send_input("key %d 0" % code)

    def click(self, x, y):
        """A left click at a point of the screen."""
        self._send_input("move %d %d" % (x, y))
        for pressed in (1, 0):
            self._send_input("button %d %d" % (BUTTON_LEFT, pressed))

    def _picture_taken(self):
        try:
            return self.screenshot().pixel(SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
        except GLib.Error:
            return None

    def screenshot(self):
        bus = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        try:
            return Screenshot(bus)
        finally:
            bus.close_sync(None)


class Screenshot:
    """The output as KWin composites it: raw 32-bit pixels, blue first in memory."""

    def __init__(self, bus):
        read, write = os.pipe()
        try:
            fds = Gio.UnixFDList.new()
            handle = fds.append(write)
            os.close(write)
            write = None
            reply, _ = bus.call_with_unix_fd_list_sync(
                "org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2",
                "org.kde.KWin.ScreenShot2", "CaptureActiveScreen",
                GLib.Variant("(a{sv}h)", ({}, handle)), GLib.VariantType("(a{sv})"),
                Gio.DBusCallFlags.NONE, 30000, fds, None)
            # Our copy of the write end must go before the read can end.
            fds = None
            results = reply.unpack()[0]
            chunks = []
            while True:
                chunk = os.read(read, 1 << 20)
                if not chunk:
                    break
                chunks.append(chunk)
        finally:
            os.close(read)
            if write is not None:
                os.close(write)
        if results.get("type") != "raw":
            raise AssertionError("KWin sent a picture of kind %r" % results.get("type"))
        self.width, self.stride = results["width"], results["stride"]
        self.pixels = b"".join(chunks)

    def pixel(self, x, y):
        offset = y * self.stride + x * 4
        blue, green, red = self.pixels[offset:offset + 3]
        return (red, green, blue)
