"""The program on GNOME's compositor, which has no layer shell and no tray: it runs through
XWayland, clicks under its overlay reach X11 windows, one notice tells the way in, a
tray extension that comes later gets the icon with the same tooltip, and the application interface on the session bus (what the launcher's actions and
the user's own key binding call) hides and shows the overlay and quits the program."""

import contextlib
import os
import subprocess
import unittest

from application_bus import NotificationService, on_the_bus
from desktop import die_with_parent, stop, wait_until
from desktop_case import DesktopTestCase
from mutter_desktop import MutterDesktop
from program import Program
from sway_desktop import Lines
from trayless_checks import TraylessChecks

PROBE_TOOL = os.environ.get("TAVELIN_E2E_PROBE", "")
WINDOW_COLOUR = (0x20, 0x60, 0xa0)

X11_FOCUS_ONLY = ("On this Wayland desktop Super+Alt+G reaches Tavelin only while an X11 window "
                  "has the focus. The command tavelin --toggle works everywhere, and your "
                  "desktop's keyboard settings can bind it to a key.")


class MutterTest(TraylessChecks, DesktopTestCase):
    DESKTOP = MutterDesktop
    SHARED_DESKTOP = False

    def test_without_a_tray_the_notice_tells_the_way_in_and_the_interface_controls_it(self):
        desktop = self.start_desktop()
        with contextlib.ExitStack() as notifications_running:
            notifications = notifications_running.enter_context(NotificationService(desktop.env))
            with Program(desktop) as program:
                program.wait_for_launch()
                program.wait_for_overlay(viewable=True)
                wait_until(lambda: on_the_bus(desktop.env), "the program's name on the bus")
                # A few seconds for a tray to come up with the session; stock GNOME has none.
                notices = notifications.notices_within(10)
                self.assert_notice_tells_the_way_in(notices)
                # XWayland sees the hot key only while one of its windows has the focus.
                self.assertIn("Super+Alt+G (while an X11 window has the focus)", notices[0])

                # A tray extension the user turns on later.
                notifications_running.close()
                with NotificationService(desktop.env, tray=True):
                    wait_until(lambda: program.tooltip() == "Tavelin | " + X11_FOCUS_ONLY,
                               lambda: "the late tray's tooltip, got %r" % program.tooltip())

                self.assert_interface_toggles_and_quits(
                    desktop, program, lambda visible: program.wait_for_overlay(viewable=visible))

    def test_a_click_under_the_overlay_reaches_an_x11_window_beneath(self):
        desktop = self.start_desktop()
        window = subprocess.Popen([PROBE_TOOL, "%02x%02x%02x" % WINDOW_COLOUR],
                                  env=desktop.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        try:
            reports = Lines(window.stdout)
            self.assertTrue((reports.next() or "").startswith("window "),
                            "the X11 window did not appear")
            with Program(desktop) as program:
                program.wait_for_launch()
                program.wait_for_overlay(viewable=True)
                # A fresh headless mutter often drops the first click, overlay or not.
                reached = wait_until(lambda: desktop.click(900, 600) or reports.next(1.0),
                                     "a click to reach the window")
                self.assertEqual(reached, "press 1 900 600")
        finally:
            stop(window)
            window.stdout.close()


if __name__ == "__main__":
    unittest.main()
