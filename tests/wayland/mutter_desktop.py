"""A headless GNOME compositor (mutter) for the end-to-end tests: no layer shell, so the program
runs through its XWayland as on X11; no tray, as on stock GNOME; a session bus of the test's own.
Every process is stopped by its process id. Like every headless desktop, it moves this process
into mount and network namespaces of its own, with a private X socket directory (isolate())."""

import os
import subprocess

from desktop import Window, wait_until
from headless_desktop import HeadlessDesktop
from sway_desktop import X11_TOOL


class MutterDesktop(HeadlessDesktop):
    """mutter --wayland --headless with one 1920x1080 virtual monitor; use as a context manager.
    `env` is the environment of its clients (Wayland and X11), with the bus in it."""

    def __init__(self):
        super().__init__()
        self.mutter = None

    def _start(self):
        runtime = self._start_session("tavelin-mutter-").runtime
        self.env = dict(self.session.env)
        x_sockets = set(os.listdir("/tmp/.X11-unix"))
        self.log = open(os.path.join(self.scratch, "mutter.log"), "wb")
        self.mutter = self._run(
            ["mutter", "--wayland", "--headless", "--virtual-monitor", "1920x1080"], self.env,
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

    def query(self, *arguments):
        return subprocess.run([X11_TOOL] + list(arguments), env=self.env, check=True,
                              capture_output=True, text=True, timeout=30).stdout

    def windows(self):
        """XWayland's top-level windows."""
        return [Window(line.split()) for line in self.query("windows").splitlines() if line]
