"""A headless GNOME compositor (mutter) for the end-to-end tests: no layer shell, so the program
runs through its XWayland as on X11; no tray, as on stock GNOME; a session bus of the test's own.
Every process is stopped by its process id. Like sway_desktop, it moves this process into mount
and network namespaces of its own, with a private X socket directory (isolate())."""

import os
import subprocess

from private_session import PrivateSession
from desktop import Window, die_with_parent, stop, wait_until
from sway_desktop import X11_TOOL, isolate


class MutterDesktop:
    """mutter --wayland --headless with one 1920x1080 virtual monitor; use as a context manager.
    `env` is the environment of its clients (Wayland and X11), with the bus in it."""

    def __init__(self):
        self.session = None
        self.scratch = None
        self.mutter = None
        self.env = None

    def __enter__(self):
        isolate()
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        stop(self.mutter)
        if self.session is not None:
            self.session.close()

    def _start(self):
        self.session = PrivateSession(prefix="tavelin-mutter-")
        self.scratch = self.session.scratch
        runtime = self.session.runtime
        self.session.start_bus()
        self.env = dict(self.session.env)
        x_sockets = set(os.listdir("/tmp/.X11-unix"))
        self.log = open(os.path.join(self.scratch, "mutter.log"), "wb")
        self.mutter = subprocess.Popen(
            ["mutter", "--wayland", "--headless", "--virtual-monitor", "1920x1080"],
            env=self.env, stdout=self.log, stderr=self.log, preexec_fn=die_with_parent)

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
