"""The program on KDE's compositor (KWin), alone as a desktop without Plasma's panel: the overlay
is drawn natively (layer shell), clicks under it reach the window beneath, normal or full-screen,
one notice tells the way in where no tray runs, and the application interface on the session bus
hides and shows the overlay on screen and quits."""

import functools
import unittest

from application_bus import NotificationService, on_the_bus
from desktop import stop, wait_until
from desktop_case import DesktopTestCase
from expectations import close, overlay_pixel
from kwin_desktop import SCREEN_HEIGHT, SCREEN_WIDTH, KWinDesktop
from program import Program
from sway_desktop import NativeWindow
from trayless_checks import TraylessChecks

CENTRE = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
WINDOW_COLOUR = (0x20, 0x60, 0xa0)


def window_origin(screenshot, colour):
    """The top left corner of the area of `colour` on the screen, or None when none shows."""
    for y in range(0, SCREEN_HEIGHT, 16):
        for x in range(0, SCREEN_WIDTH, 16):
            if screenshot.pixel(x, y) == colour:
                while x > 0 and screenshot.pixel(x - 1, y) == colour:
                    x -= 1
                while y > 0 and screenshot.pixel(x, y - 1) == colour:
                    y -= 1
                return x, y
    return None


class KWinTest(TraylessChecks, DesktopTestCase):
    DESKTOP = KWinDesktop
    SHARED_DESKTOP = False

    def test_without_a_tray_the_notice_tells_the_way_in_and_the_interface_controls_it(self):
        desktop = self.start_desktop()
        with NotificationService(desktop.env) as notifications, Program(desktop) as program:
            beneath = desktop.background
            expected_on = overlay_pixel(*CENTRE, 0.12, beneath)
            self.assertFalse(close(beneath, expected_on), "the overlay could not be told apart")

            def centre():
                return desktop.screenshot().pixel(*CENTRE)

            def wait_for_overlay(visible):
                wait_until(lambda: close(centre(), expected_on if visible else beneath),
                           lambda: "the overlay %s; the centre shows %s" % (
                               "back" if visible else "gone", centre()))

            program.wait_for_launch()
            wait_until(lambda: close(centre(), expected_on),
                       lambda: "the overlay at the centre; it shows %s" % (centre(),))
            wait_until(lambda: on_the_bus(desktop.env), "the program's name on the bus")
            self.assert_notice_tells_the_way_in(notifications.notices_within(10))
            self.assert_interface_toggles_and_quits(desktop, program, wait_for_overlay)

    def test_a_click_under_the_overlay_reaches_a_normal_window_beneath(self):
        self.check_a_click_reaches_the_window_beneath(fullscreen=False)

    def test_a_click_under_the_overlay_reaches_a_full_screen_window_beneath(self):
        self.check_a_click_reaches_the_window_beneath(fullscreen=True)

    def check_a_click_reaches_the_window_beneath(self, fullscreen):
        desktop = self.start_desktop()
        window = NativeWindow(desktop.env, WINDOW_COLOUR, fullscreen)
        self.addCleanup(window.process.stdout.close)
        self.addCleanup(functools.partial(stop, window.process))
        left, top = wait_until(lambda: window_origin(desktop.screenshot(), WINDOW_COLOUR),
                               "the window on the screen")
        if fullscreen:
            self.assertEqual((left, top), (0, 0))
        x, y = left + 100, top + 80
        with Program(desktop) as program:
            program.wait_for_launch()
            expected = overlay_pixel(x, y, 0.12, WINDOW_COLOUR)
            wait_until(lambda: close(desktop.screenshot().pixel(x, y), expected),
                       "the overlay over the window")
            desktop.click(x, y)
            self.assertEqual(window.report(), "click 100 80")


if __name__ == "__main__":
    unittest.main()
