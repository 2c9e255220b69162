"""The program under test, started on a virtual desktop; its standard error is the log."""

import os
import re
import signal
import subprocess
import tempfile

from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, die_with_parent, stop, wait_until

PROGRAM = os.environ.get("TAVELIN_E2E_PROGRAM", "")
SIGNAL_AT_LOAD_LIB = os.environ.get("TAVELIN_E2E_SIGNAL_AT_LOAD_LIB", "")
TOOLTIP = "_NET_WM_WINDOW_TYPE_TOOLTIP"
# The lines the system itself writes; anything else on standard error is out of place.
SYSTEM_LINE = re.compile(
    r"^(D4|C0a|C1|RA|RA-main|CAMERA_DENIED|B[1-6]|KVO|S0|S1|WILL_TERMINATE|M2)( |$)")


def only_system_lines(test, lines):
    for line in lines:
        test.assertRegex(line, SYSTEM_LINE)


def private_runtime_dir(test):
    """A runtime directory of the test's own, where the program's log lands without /dev/log."""
    runtime = tempfile.TemporaryDirectory(prefix="tavelin-e2e-runtime-")
    test.addCleanup(runtime.cleanup)
    os.chmod(runtime.name, 0o700)
    return runtime.name


def assert_library_talk_logged(test, runtime, library):
    """Without a system log the library's messages went to the runtime directory instead."""
    if os.path.exists("/dev/log"):
        return
    with open(os.path.join(runtime, "tavelin.log"), encoding="utf-8", errors="replace") as log:
        test.assertIn(" %s " % library, log.read())


def as_started_by_a_desktop():
    """In the program's process before it starts: the termination signals as a desktop session
    leaves them (the test runner may ignore some), and the program dies with the test."""
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, signal.SIG_DFL)
    die_with_parent()


class Program:
    """The program; `program_dir`, when given, is a directory the program is started from (a
    link to it is made there), so it looks for its icon there. `camera_start` "hangs" makes the
    camera hang in its start. With `stderr_pipe` its standard error is a pipe, read through
    `stderr`. `signal_at_load` is sent to the program by itself while its libraries load.
    `extra_env` is added to its environment, `arguments` to its command line."""

    def __init__(self, desktop, camera_access="granted", program_dir=None, camera_start="works",
                 stderr_pipe=False, signal_at_load=None, extra_env=None, arguments=()):
        self.desktop = desktop
        self.workdir = tempfile.TemporaryDirectory(prefix="tavelin-e2e-")
        self.log_path = os.path.join(self.workdir.name, "stderr")
        self.report_path = os.path.join(self.workdir.name, "report")
        env = dict(desktop.env)
        env["TAVELIN_E2E_CAMERA_ACCESS"] = camera_access
        env["TAVELIN_E2E_CAMERA_START"] = camera_start
        env["TAVELIN_E2E_REPORT"] = self.report_path
        self.tray_report_path = os.path.join(self.workdir.name, "tray")
        env["TAVELIN_E2E_TRAY_REPORT"] = self.tray_report_path
        env.update(extra_env or {})
        if signal_at_load is not None:
            env["LD_PRELOAD"] = SIGNAL_AT_LOAD_LIB
            env["TAVELIN_E2E_SIGNAL_AT_LOAD"] = str(int(signal_at_load))
        program = PROGRAM
        if program_dir is not None:
            program = os.path.join(program_dir, os.path.basename(PROGRAM))
            os.symlink(PROGRAM, program)
        with open(self.log_path, "wb") as log:
            # Started by its full path, like a desktop launcher, so it finds the icon beside it.
            self.process = subprocess.Popen([program] + list(arguments), env=env,
                                            stdout=subprocess.DEVNULL,
                                            stderr=subprocess.PIPE if stderr_pipe else log,
                                            cwd=self.workdir.name,
                                            preexec_fn=as_started_by_a_desktop)
        self.stderr = self.process.stderr

    def close(self):
        stop(self.process, signal.SIGKILL)
        if self.stderr is not None and not self.stderr.closed:
            self.stderr.close()
        self.workdir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- the log ---

    def lines(self):
        with open(self.log_path, encoding="utf-8") as log:
            return log.read().splitlines()

    def wait_for(self, condition, what):
        """wait_until for something the program does: once the program has ended without it,
        it never will, and the wait fails at once saying how the program ended (a crash takes
        its windows along, which would read as an overlay that never changed)."""
        def met():
            ended = self.process.poll() is not None
            value = condition()
            if not value and ended:
                raise AssertionError("the program %s while the test waited for %s" % (
                    self.ending(), what() if callable(what) else what))
            return value
        return wait_until(met, what)

    def ending(self):
        code = self.process.returncode
        if code is not None and code < 0:
            return "was killed by %s" % signal.Signals(-code).name
        return "exited with status %s" % code

    def wait_for_line(self, text, count=1):
        """Waits until `text` has been written `count` times in all."""
        self.wait_for(lambda: self.lines().count(text) >= count,
                      lambda: "log line %r (x%d); log so far: %r" % (text, count, self.lines()))

    def wait_for_launch(self):
        """Waits until the launch has ended: the busy flag's first report and the sync it makes,
        whose last line comes after the overlay may already be on screen."""
        def launched():
            lines = self.lines()
            return ("KVO busy=false" in lines and
                    "S1 sync done" in lines[lines.index("KVO busy=false"):])
        self.wait_for(launched, lambda: "the launch to end; log so far: %r" % self.lines())

    def lines_once(self, count):
        """The log once it holds at least `count` lines: the overlay changes on screen before
        the line that ends its sync is written."""
        self.wait_for(lambda: len(self.lines()) >= count,
                      lambda: "%d log lines; log so far: %r" % (count, self.lines()))
        return self.lines()

    def sync_lines(self):
        return [line for line in self.lines() if line.startswith(("S0 ", "S1 "))]

    def report(self):
        with open(self.report_path, encoding="utf-8") as report:
            return report.read().splitlines()

    def tooltip(self):
        """The tray icon's tooltip, its lines joined with " | "; None before there is an icon."""
        try:
            with open(self.tray_report_path, encoding="utf-8") as report:
                lines = report.read().splitlines()
        except FileNotFoundError:
            return None
        return lines[0][len("tooltip "):] if lines else None

    # --- its windows ---

    def windows(self):
        return [w for w in self.desktop.windows() if w.pid == self.process.pid]

    def overlay(self):
        """The overlay window, mapped or not: by far the program's largest override-redirect
        window (the tray icon and menu are small)."""
        found = [w for w in self.windows()
                 if w.override_redirect and w.width >= 400 and w.height >= 400]
        return max(found, key=lambda w: w.width * w.height) if found else None

    def wait_for_overlay(self, viewable):
        return self.wait_for(lambda: (lambda w: w if w and w.viewable == viewable else None)(
            self.overlay()), lambda: "the overlay to be %s; log so far: %r" % (
                "mapped" if viewable else "unmapped", self.lines()))

    def tray_icon(self):
        """The icon embedded in the tray, once the tray has placed it on the screen (it may show
        it at the screen's edge first)."""
        found = [w for w in self.windows() if w.viewable and w.width <= 64 and w.height <= 64 and
                 w.x >= 0 and w.y >= 0 and w.x + w.width <= SCREEN_WIDTH and
                 w.y + w.height <= SCREEN_HEIGHT]
        return found[0] if found else None

    def menu(self):
        """The open tray menu: the program's other mapped window."""
        overlay = self.overlay()
        found = [w for w in self.windows()
                 if w.viewable and w.override_redirect and w.height > 64 and
                 (overlay is None or w.id != overlay.id) and w.type != TOOLTIP]
        return found[0] if found else None

    def notices(self):
        """The message balloons the tray icon has shown, still open or not."""
        return [w.id for w in self.windows() if w.type == TOOLTIP]

    def open_menu(self):
        icon = wait_until(self.tray_icon, "the tray icon")
        x, y = icon.centre()
        self.desktop.xdotool("mousemove", str(x), str(y), "click", "1")
        return wait_until(self.menu, "the tray menu to open")

    def choose_in_menu(self, *keys):
        """Opens the menu with a left click on the icon and types `keys` into it."""
        self.open_menu()
        for key in keys:
            self.desktop.xdotool("key", key)

    def wait_for_exit(self):
        return self.process.wait(timeout=30)

    def catches(self, sig):
        """Whether the program has its own handler for `sig` by now."""
        try:
            with open("/proc/%d/status" % self.process.pid, encoding="ascii") as status:
                fields = dict(line.split(":", 1) for line in status.read().splitlines())
        except FileNotFoundError:
            return False
        return bool(int(fields["SigCgt"], 16) & (1 << (sig - 1)))
