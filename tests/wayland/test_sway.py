"""The real program on headless sway with its GStreamer camera: the overlay is a layer surface
above native and XWayland windows, on every workspace and over full-screen windows, lets every
click through, follows the output, and ends cleanly on SIGTERM."""

import os
import signal
import subprocess
import time
import unittest

from application_bus import NotificationService, activate, activate_action, on_the_bus
from camera_desktop import launch
from cameras import PluginCamera
from desktop import die_with_parent, stop, wait_until
from desktop_case import DesktopTestCase
from expectations import close
from picture import Frame
from sway_desktop import BAR_HEIGHT, OUTPUT, SCREEN_HEIGHT, SCREEN_WIDTH, Lines, SwayDesktop
from launch_logs import launch_log
from test_camera_while_hidden import holds

PROBE_TOOL = os.environ.get("TAVELIN_E2E_PROBE", "")

NATIVE = (40, 80, 144)
XWAYLAND = (150, 110, 60)
FULL_SCREEN = (70, 140, 90)
OPACITY = 0.12
# On both sides of the middle and of the centre, in the middle of a colour bar of the camera's
# picture: a picture that is not mirrored, scaled or placed right differs there by tens of levels.
POINTS = [(660, 540), (940, 540), (980, 540), (1260, 540)]


class SwayTest(DesktopTestCase):
    """One sway for the class: workspace 1 holds a native window (left) and an XWayland window
    (right), workspace 2 a full-screen native window. Each test brings its camera and program."""

    DESKTOP = SwayDesktop

    @classmethod
    def setUpClass(cls):
        cls.frame = Frame()
        super().setUpClass()
        desktop = cls.desktop
        desktop.swaymsg("workspace 2")
        desktop.native_window(FULL_SCREEN, fullscreen=True)
        desktop.swaymsg("workspace 1")
        cls.native = desktop.native_window(NATIVE)
        cls.xwindow = subprocess.Popen([PROBE_TOOL, "%02x%02x%02x" % XWAYLAND],
                                       env=desktop.env, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        cls.addClassCleanup(stop, cls.xwindow)
        cls.xwindow_lines = Lines(cls.xwindow.stdout)
        if not (cls.xwindow_lines.next() or "").startswith("window "):
            raise AssertionError("the XWayland window did not appear")
        desktop.park_pointer()
        wait_until(lambda: cls.beneath_shown(desktop.screenshot()),
                   lambda: "the windows to show; bottom corners show %s" % ((lambda shot: (
                       shot.pixel(100, SCREEN_HEIGHT - 100),
                       shot.pixel(SCREEN_WIDTH - 100, SCREEN_HEIGHT - 100)))(
                           desktop.screenshot()),))
        cls.empty = desktop.screenshot()

    @staticmethod
    def beneath_shown(shot):
        return (shot.pixel(100, SCREEN_HEIGHT - 100) == NATIVE and
                shot.pixel(SCREEN_WIDTH - 100, SCREEN_HEIGHT - 100) == XWAYLAND)

    @staticmethod
    def beneath(x, workspace):
        if workspace == "2":
            return FULL_SCREEN
        return NATIVE if x < SCREEN_WIDTH // 2 else XWAYLAND

    def launch(self, camera):
        return launch(self.desktop, camera)

    def mismatches(self, workspace="1", shrink=1.0):
        """The points where the screen is not the overlay over what lies beneath, each with what
        it shows and what it should. With `shrink`, the output is that many times smaller than
        1920x1080 and the points shrink with it."""
        shot = self.desktop.screenshot()
        found = []
        for x, y in POINTS:
            at = (round(x / shrink), round(y / shrink))
            expected = self.frame.overlay_pixel(x, y, OPACITY, self.beneath(x, workspace))
            if not close(shot.pixel(*at), expected):
                found.append((at, shot.pixel(*at), tuple(round(v) for v in expected)))
        return found

    def wait_for_picture(self, **where):
        wait_until(lambda: not self.mismatches(**where),
                   lambda: "the mirrored picture; (point, shown, expected): %s" %
                   self.mismatches(**where))

    def assert_corners_untouched(self, corners=((0, 0), (0, SCREEN_HEIGHT - 1),
                                                (SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1))):
        """The top right corner is the tray's."""
        shot = self.desktop.screenshot()
        for corner in corners:
            with self.subTest(corner=corner):
                self.assertEqual(shot.pixel(*corner), self.empty.pixel(*corner))

    def test_launch_shows_the_mirrored_picture_over_native_and_xwayland_windows(self):
        with PluginCamera() as camera, self.launch(camera) as program:
            program.wait_for_line("S1 sync done", 2)
            # Standard error carries the system's lines only, not which backend was chosen.
            self.assertEqual(program.lines(), launch_log(camera.name))
            self.wait_for_picture()
            self.assert_corners_untouched()

    def test_output_changes_are_followed_and_the_whole_output_covered(self):
        cases = [
            # At any scale the overlay covers the output with the same picture.
            ("scale 2", 1.0),
            ("scale 1.5", 1.0),
            ("mode 1280x720", 1.5),
        ]
        with PluginCamera() as camera, self.launch(camera) as program:
            program.wait_for_line("S1 sync done", 2)
            self.wait_for_picture()
            try:
                for change, shrink in cases:
                    with self.subTest(change=change):
                        self.desktop.swaymsg("output %s %s" % (OUTPUT, change))
                        self.desktop.park_pointer()
                        self.wait_for_picture(shrink=shrink)
                        # The native window's corners: the XWayland window, scaled by the
                        # compositor, is not the same picture after the change.
                        self.assert_corners_untouched(
                            ((0, 0), (0, round(SCREEN_HEIGHT / shrink) - 1)))
                        self.desktop.swaymsg("output %s scale 1 mode %dx%d" %
                                             (OUTPUT, SCREEN_WIDTH, SCREEN_HEIGHT))
                        self.desktop.park_pointer()
                        self.wait_for_picture()
            finally:
                self.desktop.swaymsg("output %s scale 1 mode %dx%d" %
                                     (OUTPUT, SCREEN_WIDTH, SCREEN_HEIGHT))

    def test_clicks_pass_through_to_the_windows_beneath_and_the_bar(self):
        with PluginCamera() as camera, self.launch(camera) as program:
            program.wait_for_line("S1 sync done", 2)
            self.wait_for_picture()
            for name, (x, y), report, expected in [
                    ("native", (400, 600), self.native.report, "click 400 %d" % (600 - BAR_HEIGHT)),
                    ("xwayland", (1500, 600), self.xwindow_report, "press 1 1500 600")]:
                with self.subTest(window=name):
                    self.desktop.click(x, y)
                    self.desktop.park_pointer()
                    self.assertEqual(wait_until(lambda: report(0.2), "a click on " + name),
                                     expected)
            try:
                self.desktop.click(*self.workspace_button("2"))
                self.desktop.park_pointer()
                wait_until(lambda: self.desktop.focused_workspace() == "2",
                           "workspace 2 chosen in the bar")
            finally:
                self.desktop.swaymsg("workspace 1")

    def test_a_click_on_the_tray_icon_opens_the_menu_there_and_the_menu_works(self):
        with PluginCamera() as camera, self.launch(camera) as program:
            program.wait_for_line("S1 sync done", 2)
            self.wait_for_picture()
            x, y = wait_until(self.tray_icon, "the tray icon in the bar")
            self.desktop.click(x, y)
            self.desktop.park_pointer()
            menu = wait_until(lambda: self.menu(program), "the tray menu to open")
            # Below the bar, at the icon (kept on the screen, so it ends at the right edge).
            self.assertLessEqual(abs(menu.y - y), BAR_HEIGHT)
            self.assertLessEqual(menu.x, x)
            self.assertGreaterEqual(menu.x + menu.width, min(x, SCREEN_WIDTH - 1))
            # Its first item, through the overlay: the toggle.
            self.desktop.click(menu.x + menu.width // 2, menu.y + 12)
            self.desktop.park_pointer()
            program.wait_for_line("S0 sync on=false ready=true busy=false")
            # Off: nothing of the overlay is left on the screen.
            wait_until(lambda: self.shows_beneath_only(self.desktop.screenshot()),
                       "the overlay to go")

    def test_overlay_is_on_every_workspace_and_above_a_full_screen_window(self):
        with PluginCamera() as camera, self.launch(camera) as program:
            program.wait_for_line("S1 sync done", 2)
            self.wait_for_picture()
            try:
                self.desktop.swaymsg("workspace 2")
                self.desktop.park_pointer()
                self.wait_for_picture(workspace="2")
            finally:
                self.desktop.swaymsg("workspace 1")
            self.wait_for_picture()

    def test_sigterm_ends_with_will_terminate_and_status_zero(self):
        with PluginCamera() as camera, self.launch(camera) as program:
            program.wait_for_line("S1 sync done", 2)
            os.kill(program.process.pid, signal.SIGTERM)
            self.assertEqual(program.wait_for_exit(), 0)
            self.assertEqual(program.lines()[-1], "WILL_TERMINATE")

    def test_the_application_interface_hides_shows_and_quits_it(self):
        """Sway offers no global hot key: a key binding of the user's calls the interface."""
        with NotificationService(self.desktop.env) as notifications, PluginCamera() as camera, \
                self.launch(camera) as program:
            env = program.desktop.env
            program.wait_for_line("S1 sync done", 2)
            self.wait_for_picture()
            wait_until(lambda: on_the_bus(env), "the program's name on the bus")
            expected = program.lines()
            for visible in (False, True):
                with self.subTest(visible=visible):
                    result = activate_action(env, "toggle")
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                    if visible:
                        self.wait_for_picture()
                    else:
                        wait_until(lambda: self.shows_beneath_only(self.desktop.screenshot()),
                                   "the overlay to go")
            expected += ["S0 sync on=false ready=true busy=false", "S1 sync done",
                         "S0 sync on=true ready=true busy=false", "S1 sync done"]
            self.assertEqual(program.lines_once(len(expected)), expected)

            # Started again from a launcher: one notice of the ways in, and nothing else. (The
            # launch told that the desktop granted no hot key, by now or in a moment.)
            self.assertEqual(activate(env).returncode, 0)
            notices = [notice for notice in notifications.notices_within(3)
                       if not notice.startswith("This desktop did not grant")]
            self.assertEqual(len(notices), 1, notices)
            self.assertIn("the command tavelin --toggle", notices[0])
            self.assertNotIn("Super+Alt+G", notices[0])
            self.assertEqual(program.lines(), expected)
            self.wait_for_picture()

            result = activate_action(env, "quit")
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertEqual(program.wait_for_exit(), 0)
            self.assertEqual(program.lines()[-1], "WILL_TERMINATE")

    # --- helpers ---

    def xwindow_report(self, timeout):
        return self.xwindow_lines.next(timeout)

    def shows_beneath_only(self, shot):
        return all(shot.pixel(x, y) == self.beneath(x, "1") for x, y in POINTS)

    def tray_icon(self):
        """The centre of the icon at the bar's right end, or None while there is none."""
        shot = self.desktop.screenshot()
        row = BAR_HEIGHT // 2
        bar = shot.pixel(SCREEN_WIDTH // 2, row)
        drawn = [x for x in range(SCREEN_WIDTH - 64, SCREEN_WIDTH) if shot.pixel(x, row) != bar]
        return ((drawn[0] + drawn[-1]) // 2, row) if drawn else None

    def menu(self, program):
        found = [w for w in self.desktop.x11_windows()
                 if w.pid == program.process.pid and w.viewable and w.override_redirect and
                 w.height > 64]
        return found[0] if found else None

    def workspace_button(self, name):
        """The centre of the bar's button for workspace `name`, in the bar's order."""
        workspaces = sorted(w["name"] for w in self.desktop.swaymsg(kind="get_workspaces"))
        shot = self.desktop.screenshot()
        # Buttons sit side by side from the left, each in its own colour, then the bar's.
        bar = shot.pixel(SCREEN_WIDTH // 2, 1)
        starts, colour = [], None
        for x in range(SCREEN_WIDTH // 2):
            here = shot.pixel(x, 1)
            if here == bar:
                break
            if here != colour:
                starts.append(x)
                colour = here
        if len(starts) < len(workspaces):
            raise AssertionError("the bar shows %d buttons" % len(starts))
        return starts[workspaces.index(name)] + 8, BAR_HEIGHT // 2


class OutputArrivalTest(unittest.TestCase):
    def test_without_an_output_the_camera_waits_and_a_new_output_shows_the_picture(self):
        frame = Frame()
        with SwayDesktop(outputs=0) as desktop, PluginCamera() as camera, \
                launch(desktop, camera) as program:
            program.wait_for_line("S1 sync done", 2)
            launched = program.lines()
            deadline = time.monotonic() + 1.5
            while time.monotonic() < deadline:
                self.assertFalse(holds(program, camera.node), "the camera runs unseen")
                time.sleep(0.05)

            desktop.swaymsg("create_output")
            desktop.park_pointer()
            wait_until(lambda: holds(program, camera.node), "the camera to start")
            shot = desktop.screenshot
            wait_until(lambda: all(close(shot().pixel(x, y), frame.overlay_pixel(
                x, y, OPACITY, desktop.background)) for x, y in POINTS),
                "the picture on the new output")
            # The desktop's condition is not the user's wish: the system's lines are untouched.
            self.assertEqual(program.lines(), launched)


if __name__ == "__main__":
    unittest.main()
