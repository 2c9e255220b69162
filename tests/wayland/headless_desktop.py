"""What the headless Wayland desktops of the end-to-end tests (sway, KWin, mutter) share: a
compositor with its XWayland in a session of its own (fresh HOME and XDG directories, a private
session bus), every process of it stopped by its process id.

XWayland takes the first free X display and listens on an abstract socket too, so a desktop
needs this process to live in mount and network namespaces of its own with a private X socket
directory: isolate() moves it there (once; call it before starting threads), and every desktop
does so itself."""

import ctypes
import os
import subprocess

from desktop import die_with_parent, stop
from private_session import PrivateSession

_isolated = False


def isolate():
    """Gives this process (and what it starts) mount and network namespaces of its own, with an
    empty private X socket directory."""
    global _isolated
    if _isolated:
        return
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mount.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong,
                           ctypes.c_char_p]
    clone_newns, clone_newnet = 0x00020000, 0x40000000
    ms_rec, ms_private = 0x4000, 0x40000

    def check(result, what):
        if result != 0:
            error = ctypes.get_errno()
            raise OSError(error, "%s: %s" % (what, os.strerror(error)))

    os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
    check(libc.unshare(clone_newns | clone_newnet), "unshare")
    # Nothing mounted here may reach the rest of the machine.
    check(libc.mount(b"none", b"/", None, ms_rec | ms_private, None), "private mounts")
    # Only the X socket directory is private: the checkout and the build may live under /tmp.
    # XWayland's display lock files stay shared, which is how X servers agree on numbers.
    check(libc.mount(b"tmpfs", b"/tmp/.X11-unix", b"tmpfs", 0, b"mode=1777"),
          "private X socket directory")
    _isolated = True


class HeadlessDesktop:
    """Use as a context manager. A desktop starts in `_start`: its session first
    (`_start_session`, which sets `scratch`), then its processes through `_run`; it sets `env`,
    the environment of its clients (Wayland and X11). What `_run` started, or a desktop added to
    `processes`, is stopped the latest first, and then the session ends."""

    def __init__(self):
        self.processes = []
        self.session = None
        self.scratch = None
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
        for process in reversed(self.processes):
            stop(process)
        self.processes = []
        if self.session is not None:
            self.session.close()

    def _start_session(self, prefix):
        """The session, with its bus running; its scratch directory has `prefix`."""
        self.session = PrivateSession(prefix=prefix)
        self.scratch = self.session.scratch
        self.session.start_bus()
        return self.session

    def _run(self, argv, env, **options):
        options.setdefault("stdout", subprocess.DEVNULL)
        options.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(argv, env=env, preexec_fn=die_with_parent, **options)
        self.processes.append(process)
        return process
