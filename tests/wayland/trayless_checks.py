"""What the program does on every desktop without a tray (KWin alone, GNOME): one notice tells
the way in, and the application interface on the session bus hides and shows the overlay and
quits the program. A mixin of unittest.TestCase; the desktop says how its overlay is seen."""

from application_bus import activate_action

ON = ["S0 sync on=true ready=true busy=false", "S1 sync done"]
OFF = ["S0 sync on=false ready=true busy=false", "S1 sync done"]


class TraylessChecks:
    def assert_notice_tells_the_way_in(self, notices):
        self.assertEqual(len(notices), 1, notices)
        self.assertIn("No tray", notices[0])
        self.assertIn("the command tavelin --toggle", notices[0])

    def assert_interface_toggles_and_quits(self, desktop, program, wait_for_overlay):
        """`wait_for_overlay(visible)` waits until the overlay shows on screen, or is gone."""
        expected = program.lines()
        for visible in (False, True):
            with self.subTest(visible=visible):
                result = activate_action(desktop.env, "toggle")
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                wait_for_overlay(visible)
        expected += OFF + ON
        self.assertEqual(program.lines_once(len(expected)), expected)

        result = activate_action(desktop.env, "quit")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(program.wait_for_exit(), 0)
        self.assertEqual(program.lines()[-1], "WILL_TERMINATE")
