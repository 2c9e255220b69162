"""The program on GNOME's compositor, which has no layer shell and no tray: it runs through
XWayland, one notice tells the way in, and the application interface on the session bus (what the
launcher's actions and the user's own key binding call) hides and shows the overlay and quits
the program."""

import unittest

from application_bus import NotificationService, on_the_bus
from desktop import wait_until
from mutter_desktop import MutterDesktop
from program import Program
from trayless_checks import TraylessChecks


class MutterTest(TraylessChecks, unittest.TestCase):
    def test_without_a_tray_the_notice_tells_the_way_in_and_the_interface_controls_it(self):
        with MutterDesktop() as desktop, NotificationService(desktop.env) as notifications, \
                Program(desktop) as program:
            program.wait_for_launch()
            program.wait_for_overlay(viewable=True)
            wait_until(lambda: on_the_bus(desktop.env), "the program's name on the bus")
            # A few seconds for a tray to come up with the session; stock GNOME has none.
            notices = notifications.notices_within(10)
            self.assert_notice_tells_the_way_in(notices)
            # XWayland sees the hot key only while one of its windows has the focus.
            self.assertIn("Super+Alt+G (while an X11 window has the focus)", notices[0])
            self.assert_interface_toggles_and_quits(
                desktop, program, lambda visible: program.wait_for_overlay(viewable=visible))


if __name__ == "__main__":
    unittest.main()
