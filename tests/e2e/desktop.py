"""A virtual X desktop for the end-to-end tests: Xvfb on a free display number, the picom
compositing manager and the trayer tray host, each stopped by its process id, in a session of its
own (fresh HOME and XDG directories, a private session bus)."""

import ctypes
import os
import select
import signal
import subprocess
import time

from private_session import PrivateSession

SCREEN_WIDTH = 1920
SCREEN_HEIGHT = 1080

X11_TOOL = os.environ.get("TAVELIN_E2E_X11", "")
PROBE_TOOL = os.environ.get("TAVELIN_E2E_PROBE", "")


def die_with_parent():
    """For the processes the tests start: if the test itself is killed, they go with it."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def wait_until(condition, what, timeout=15.0, interval=0.05):
    """Polls `condition` until it returns something true, and returns that; fails after the
    timeout, which bounds a hang and is not a measurement. `what` describes the wait, or is a
    function that does, called on failure so it can tell the state at that moment."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + (what() if callable(what) else what))
        time.sleep(interval)


def stop(process, sig=signal.SIGTERM):
    if process is None or process.poll() is not None:
        return
    os.kill(process.pid, sig)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.kill(process.pid, signal.SIGKILL)
        process.wait()


class WriteWatch:
    """Everything done to an X window from now on, as x11_query's watch-writes reports it."""

    def __init__(self, desktop, window):
        self.desktop = desktop
        self.window = window
        self.process = subprocess.Popen([X11_TOOL, "watch-writes", str(window)], env=desktop.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, preexec_fn=die_with_parent)
        if self.process.stdout.readline().strip() != "ready":
            stop(self.process)
            raise AssertionError("could not watch window %d" % window)

    def changes(self):
        """Ends the watch; the changes the server made before this call, in order."""
        try:
            self.desktop.query("mark", str(self.window))
            lines, _ = self.process.communicate(timeout=30)
        finally:
            stop(self.process)
        return lines.splitlines()


class Window:
    def __init__(self, fields):
        self.id = int(fields[0])
        self.pid = int(fields[1])
        self.viewable = fields[2] == "1"
        self.override_redirect = fields[3] == "1"
        self.x, self.y, self.width, self.height = (int(value) for value in fields[4:8])
        self.type = fields[8]

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2


class Desktop:
    """Xvfb with a compositor, a window of colour `beneath` filling the screen, and a tray above
    it; use as a context manager."""

    def __init__(self, beneath, compositor=True, tray=True, shared_memory=True):
        self.beneath = beneath
        self.want_compositor = compositor
        self.want_tray = tray
        # Without MIT-SHM, like a remote display: clients must send their pixels over the wire.
        self.extensions = [] if shared_memory else ["-extension", "MIT-SHM"]
        self.xvfb = None
        self.compositor = None
        self.tray = None
        self.probe = None
        self.holder = None
        self.display = None
        self.session = None
        self.env = None

    def __enter__(self):
        try:
            self.session = PrivateSession(prefix="tavelin-e2e-desktop-")
            self.session.start_bus()
            self._start_xvfb()
            if self.want_compositor:
                self.start_compositor()
            # Without a window manager, the window mapped last is on top: the tray goes after.
            self._start_probe()
            if self.want_tray:
                self.start_tray()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        stop(self.holder)
        stop(self.probe)
        stop(self.tray)
        stop(self.compositor)
        stop(self.xvfb)
        for process in (self.holder, self.probe):
            if process is not None and process.stdout is not None:
                process.stdout.close()
        if self.session is not None:
            self.session.close()

    def _start_xvfb(self):
        # Xvfb picks a free display number itself and writes it to the pipe.
        reader, writer = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(writer), "-screen", "0",
                 "%dx%dx24" % (SCREEN_WIDTH, SCREEN_HEIGHT), "+extension", "Composite",
                 "+extension", "RANDR", "-nolisten", "tcp", "-noreset"] + self.extensions,
                pass_fds=(writer,), env=self.session.env, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
            os.close(writer)
            writer = None
            # Read the whole line: a write to a closed pipe would end the server.
            number = b""
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([reader], [], [], 30)
                chunk = os.read(reader, 64) if ready else b""
                if not chunk:
                    raise AssertionError("Xvfb did not start")
                number += chunk
            number = number.decode().strip()
        finally:
            os.close(reader)
            if writer is not None:
                os.close(writer)
        if not number:
            raise AssertionError("Xvfb did not report a display number")
        self.display = ":" + number
        self.env = dict(self.session.env, DISPLAY=self.display)

    def start_compositor(self):
        self.compositor = subprocess.Popen(
            ["picom", "--backend", "xrender", "--config", "/dev/null", "--no-fading-openclose"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_parent)
        # picom takes the selection before it redirects the windows and draws: a program
        # started in between would see a compositor that does not draw yet.
        wait_until(lambda: self.compositor_running() and self.compositor_redirects(),
                   "picom to own _NET_WM_CM_S0 and redirect the windows")

    def stop_compositor(self):
        stop(self.compositor)
        self.compositor = None
        wait_until(lambda: not self.compositor_running(), "_NET_WM_CM_S0 to be released")

    def compositor_running(self):
        return self.query("owner", "_NET_WM_CM_S0").strip() != "0"

    def compositor_redirects(self):
        return self.query("redirected").strip() == "1"

    def start_tray(self, colour=None):
        """trayer, in the theme's light grey (#DCDAD5) or painted in `colour` (0xRRGGBB)."""
        look = (["--transparent", "false"] if colour is None else
                ["--transparent", "true", "--alpha", "0", "--tint", "0x%06x" % colour])
        self.tray = subprocess.Popen(
            ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
             "--height", "24"] + look,
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_parent)
        wait_until(self.tray_manager, "trayer to own _NET_SYSTEM_TRAY_S0")

    def stop_tray(self):
        stop(self.tray)
        self.tray = None
        wait_until(lambda: not self.tray_manager(), "_NET_SYSTEM_TRAY_S0 to be released")

    def tray_manager(self):
        """The XEmbed tray manager's window, 0 when none runs."""
        return int(self.query("owner", "_NET_SYSTEM_TRAY_S0").strip())

    def _start_probe(self):
        """The window beneath: it fills the screen and reports the clicks it gets."""
        self.probe = subprocess.Popen(
            [PROBE_TOOL, "%02x%02x%02x" % self.beneath], env=self.env, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True, preexec_fn=die_with_parent)
        line = self.probe.stdout.readline()
        if not line.startswith("window "):
            raise AssertionError("the probe window did not appear")
        self.probe.window_id = int(line.split()[1])
        wait_until(lambda: self.pixel(5, SCREEN_HEIGHT - 5) == self.beneath,
                   "the probe window to show")

    def hold_hot_key(self, key="g"):
        """Another program takes Super+Alt+`key` (without lock keys)."""
        self.holder = subprocess.Popen([X11_TOOL, "hold-hot-key", key], env=self.env,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                       text=True, preexec_fn=die_with_parent)
        if self.holder.stdout.readline().strip() != "held":
            raise AssertionError("could not take the hot key for another program")

    def hold_compositor_selection(self):
        """A compositor that takes _NET_WM_CM_S0 and never draws."""
        self.holder = subprocess.Popen([X11_TOOL, "hold-selection", "_NET_WM_CM_S0"],
                                       env=self.env, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True,
                                       preexec_fn=die_with_parent)
        if self.holder.stdout.readline().strip() != "held":
            raise AssertionError("could not take _NET_WM_CM_S0 for a compositor")

    def holder_report(self, timeout=15.0):
        """The next press the other program reports, or None when none comes in time."""
        ready, _, _ = select.select([self.holder.stdout], [], [], timeout)
        return self.holder.stdout.readline().strip() if ready else None

    def probe_report(self, timeout=15.0):
        """The next line the window beneath reports, or None when it reports nothing in time."""
        ready, _, _ = select.select([self.probe.stdout], [], [], timeout)
        return self.probe.stdout.readline().strip() if ready else None

    def query(self, *arguments):
        return subprocess.run([X11_TOOL] + list(arguments), env=self.env, check=True,
                              capture_output=True, text=True, timeout=30).stdout

    def windows(self):
        return [Window(line.split()) for line in self.query("windows").splitlines() if line]

    def pixels(self, x, y, width, height):
        rows = self.query("pixels", str(x), str(y), str(width), str(height)).splitlines()
        return [[tuple(int(value[i:i + 2], 16) for i in (0, 2, 4)) for value in row.split()]
                for row in rows]

    def pixel(self, x, y):
        return self.pixels(x, y, 1, 1)[0][0]

    def focus(self):
        return int(self.query("focus").strip())

    def num_lock(self):
        state = subprocess.run(["xset", "q"], env=self.env, check=True, capture_output=True,
                               text=True, timeout=30).stdout
        return "Num Lock:    on" in state

    def set_num_lock(self, on):
        if self.num_lock() != on:
            self.xdotool("key", "Num_Lock")
        wait_until(lambda: self.num_lock() == on, "Num Lock to be %s" % ("on" if on else "off"))

    def xdotool(self, *arguments):
        subprocess.run(["xdotool"] + list(arguments), env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
