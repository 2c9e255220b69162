"""The overlay follows the screen configuration onto the main screen."""

import functools
import subprocess
import unittest

from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, Desktop, wait_until
from desktop_case import DesktopTestCase
from program import Program

BENEATH = (120, 60, 30)
WHOLE = (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT)
# Two screens side by side; the window beneath has its centre (960, 540) on the right one.
LEFT = (0, 0, 800, SCREEN_HEIGHT)
RIGHT = (800, 0, 1120, SCREEN_HEIGHT)


class ScreensTest(DesktopTestCase):
    DESKTOP = functools.partial(Desktop, BENEATH)
    SHARED_DESKTOP = False

    def setUp(self):
        self.desktop = self.start_desktop()
        self.program = Program(self.desktop)
        self.addCleanup(self.program.close)
        self.program.wait_for_line("B6 camera flow complete")
        self.program.wait_for_overlay(viewable=True)

    def xrandr(self, *arguments):
        subprocess.run(["xrandr"] + list(arguments), env=self.desktop.env, check=True,
                       timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def split_screen(self):
        """The left screen, primary, shows Xvfb's output; the right one is virtual."""
        self.xrandr("--setmonitor", "*left", "800/200x1080/270+0+0", "screen")
        self.xrandr("--setmonitor", "right", "1120/280x1080/270+800+0", "none")

    def join_screens(self):
        self.xrandr("--delmonitor", "left")
        self.xrandr("--delmonitor", "right")

    def announce_active_window(self, window):
        """What a window manager announces when `window` becomes active."""
        subprocess.run(["xprop", "-root", "-f", "_NET_ACTIVE_WINDOW", "32x", "-set",
                        "_NET_ACTIVE_WINDOW", "0x%x" % window], env=self.desktop.env,
                       check=True, timeout=30)

    def overlay_frame(self):
        overlay = self.program.overlay()
        return overlay and (overlay.x, overlay.y, overlay.width, overlay.height)

    def wait_for_overlay_at(self, frame):
        wait_until(lambda: self.overlay_frame() == frame,
                   lambda: "the overlay at %s, not %s" % (frame, self.overlay_frame()))

    def test_the_overlay_covers_the_screen_with_the_active_window_else_the_primary(self):
        cases = [
            ("no active window", None, LEFT),
            ("active window on the right", self.desktop.probe.window_id, RIGHT),
        ]
        for name, active, expected in cases:
            with self.subTest(name):
                if active is not None:
                    self.announce_active_window(active)
                self.split_screen()
                self.wait_for_overlay_at(expected)
                self.join_screens()
                self.wait_for_overlay_at(WHOLE)


if __name__ == "__main__":
    unittest.main()
