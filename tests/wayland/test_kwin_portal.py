"""The hot key on KDE Plasma 5 through KDE's own global-shortcuts portal: KWin, which hosts the
desktop's key daemon, the real portal frontend and KDE's backend on the desktop's bus, and the
program. KDE's backend takes the key from the desktop's shortcut settings, where the user gives
it (its answer to the binding is to open that settings page); the test's settings hold
Super+Alt+G for the program, as a user would have set it there. The keys come from KWin's fake
input device, so they pass through KWin's global shortcuts as a keyboard's do."""

import unittest

from desktop import wait_until
from desktop_case import DesktopTestCase
from expectations import close, overlay_pixel
from kde_portal import KdePortal
from kwin_desktop import SCREEN_HEIGHT, SCREEN_WIDTH, KWinDesktop
from program import Program

CENTRE = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
ON = ["S0 sync on=true ready=true busy=false", "S1 sync done"]
OFF = ["S0 sync on=false ready=true busy=false", "S1 sync done"]
# KDE files the shortcuts of a program without an application id under its session token.
USER_SETTINGS = {"kglobalshortcutsrc": "[tavelin]\n_k_friendly_name=Tavelin\n"
                                       "toggle=Meta+Alt+G,none,Show or hide the overlay\n"}
# Evdev key codes.
LEFT_META, LEFT_ALT, G = 125, 56, 34


class KWinPortalTest(DesktopTestCase):
    DESKTOP = KWinDesktop
    SHARED_DESKTOP = False

    def test_the_hot_key_toggles_the_overlay_and_outlives_a_portal_restart(self):
        desktop = self.start_desktop(config=USER_SETTINGS)
        with KdePortal(desktop) as portal, Program(desktop) as program:
            beneath = desktop.background
            expected_on = overlay_pixel(*CENTRE, 0.12, beneath)

            def centre():
                return desktop.screenshot().pixel(*CENTRE)

            def wait_for_overlay(visible):
                wait_until(lambda: close(centre(), expected_on if visible else beneath),
                           lambda: "the overlay %s; the centre shows %s" % (
                               "shown" if visible else "gone", centre()))

            def hot_key():
                desktop.press_keys(LEFT_META, LEFT_ALT, G)

            def press_until_it_toggles():
                """A press before the binding has reached the program rightly does nothing."""
                before = len(program.lines())

                def toggled():
                    hot_key()
                    try:
                        return wait_until(lambda: len(program.lines()) > before, "a toggle",
                                          timeout=1.0)
                    except AssertionError:
                        return False

                wait_until(toggled, lambda: "the hot key to toggle the overlay; log so far: %r"
                           % program.lines(), timeout=30)

            program.wait_for_launch()
            wait_for_overlay(True)
            launched = program.lines()
            press_until_it_toggles()
            wait_for_overlay(False)
            hot_key()
            wait_for_overlay(True)

            portal.kill_frontend()
            portal.start_frontend()
            press_until_it_toggles()
            wait_for_overlay(False)
            expected = launched + OFF + ON + OFF
            self.assertEqual(program.lines_once(len(expected)), expected)


if __name__ == "__main__":
    unittest.main()
