"""The program on KDE's compositor (KWin), alone as a desktop without Plasma's panel: the overlay
is drawn natively (layer shell), one notice tells the way in where no tray runs, and the
application interface on the session bus hides and shows the overlay on screen and quits."""

import unittest

from application_bus import NotificationService, on_the_bus
from desktop import wait_until
from expectations import close, overlay_pixel
from kwin_desktop import SCREEN_HEIGHT, SCREEN_WIDTH, KWinDesktop
from program import Program
from trayless_checks import TraylessChecks

CENTRE = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)


class KWinTest(TraylessChecks, unittest.TestCase):
    def test_without_a_tray_the_notice_tells_the_way_in_and_the_interface_controls_it(self):
        with KWinDesktop() as desktop, NotificationService(desktop.env) as notifications, \
                Program(desktop) as program:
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


if __name__ == "__main__":
    unittest.main()
