"""The program on GNOME's compositor, which has no layer shell and no tray: it runs through
XWayland, one notice tells the way in, and the application interface on the session bus (what the
launcher's actions and the user's own key binding call) hides and shows the overlay and quits
the program."""

import unittest

from application_bus import NotificationService, activate_action, on_the_bus
from desktop import wait_until
from mutter_desktop import MutterDesktop
from program import Program

ON = ["S0 sync on=true ready=true busy=false", "S1 sync done"]
OFF = ["S0 sync on=false ready=true busy=false", "S1 sync done"]


class MutterTest(unittest.TestCase):
    def test_without_a_tray_the_notice_tells_the_way_in_and_the_interface_controls_it(self):
        with MutterDesktop() as desktop, NotificationService(desktop.env) as notifications, \
                Program(desktop) as program:
            program.wait_for_launch()
            program.wait_for_overlay(viewable=True)
            wait_until(lambda: on_the_bus(desktop.env), "the program's name on the bus")
            # A few seconds for a tray to come up with the session; stock GNOME has none.
            notices = notifications.notices_within(10)
            self.assertEqual(len(notices), 1, notices)
            self.assertIn("No tray", notices[0])
            self.assertIn("the command tavelin --toggle", notices[0])
            # XWayland sees the hot key only while one of its windows has the focus.
            self.assertIn("Super+Alt+G (while an X11 window has the focus)", notices[0])

            expected = program.lines()
            for visible in (False, True):
                with self.subTest(visible=visible):
                    result = activate_action(desktop.env, "toggle")
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                    program.wait_for_overlay(viewable=visible)
            expected += OFF + ON
            self.assertEqual(program.lines_once(len(expected)), expected)

            result = activate_action(desktop.env, "quit")
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertEqual(program.wait_for_exit(), 0)
            self.assertEqual(program.lines()[-1], "WILL_TERMINATE")


if __name__ == "__main__":
    unittest.main()
