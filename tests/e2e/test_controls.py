"""The user's controls: the global hot key and the tray menu."""

import functools
import unittest

from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, Desktop, WriteWatch, wait_until
from desktop_case import DesktopTestCase
from expectations import close, overlay_pixel
from program import Program

BENEATH = (200, 180, 60)
CENTRE = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
ON = ["S0 sync on=true ready=true busy=false", "S1 sync done"]
OFF = ["S0 sync on=false ready=true busy=false", "S1 sync done"]
# Menu rows from the top: the toggle, the opacity row, Quit (separators are skipped).
TOGGLE = ["Down", "Return"]
OPACITY_TO_MAXIMUM = ["Down", "Down", "End"]


class ControlsTest(DesktopTestCase):
    DESKTOP = functools.partial(Desktop, BENEATH)

    def setUp(self):
        self.program = Program(self.desktop)
        self.addCleanup(self.program.close)
        self.program.wait_for_launch()
        self.program.wait_for_overlay(viewable=True)
        self.launch_syncs = len(self.program.sync_lines())

    def later_syncs(self):
        return self.program.sync_lines()[self.launch_syncs:]

    def wait_for_syncs(self, expected):
        wait_until(lambda: len(self.later_syncs()) >= len(expected), "%d sync lines" % len(expected))
        self.assertEqual(self.later_syncs(), expected)

    def shows(self, opacity):
        return close(self.desktop.pixel(*CENTRE), overlay_pixel(*CENTRE, opacity, BENEATH))

    def test_the_hot_key_hides_and_shows_the_overlay_whatever_the_lock_keys(self):
        for num_lock in (False, True):
            with self.subTest(num_lock=num_lock):
                self.desktop.set_num_lock(num_lock)
                self.addCleanup(self.desktop.set_num_lock, False)
                before = self.later_syncs()
                self.desktop.xdotool("key", "super+alt+g")
                self.program.wait_for_overlay(viewable=False)
                wait_until(lambda: self.desktop.pixel(*CENTRE) == BENEATH, "the overlay to go")
                self.desktop.xdotool("key", "super+alt+g")
                self.program.wait_for_overlay(viewable=True)
                wait_until(lambda: self.shows(0.12), "the overlay to return")
                self.wait_for_syncs(before + OFF + ON)

    def test_the_tray_menu_opens_on_a_left_click_and_toggles_the_overlay(self):
        self.program.choose_in_menu(*TOGGLE)
        self.program.wait_for_overlay(viewable=False)
        self.wait_for_syncs(OFF)
        self.program.choose_in_menu(*TOGGLE)
        self.program.wait_for_overlay(viewable=True)
        self.wait_for_syncs(OFF + ON)

    def test_the_opacity_slider_at_its_maximum_shows_the_overlay_at_sixty_percent(self):
        wait_until(lambda: self.shows(0.12), "the overlay at 0.12")
        self.program.choose_in_menu(*OPACITY_TO_MAXIMUM)
        wait_until(lambda: self.shows(0.6),
                   lambda: "the overlay at 0.6; centre shows %s, expected %s" %
                   (self.desktop.pixel(*CENTRE), overlay_pixel(*CENTRE, 0.6, BENEATH)))
        self.assertEqual(self.later_syncs(), [])

    def test_the_controls_change_no_more_of_the_overlay_window_than_they_must(self):
        def opacity_step():
            self.program.choose_in_menu(*OPACITY_TO_MAXIMUM, "Escape")
            # The open menu holds the keyboard: a hot key pressed next would go to the menu.
            wait_until(lambda: self.program.menu() is None, "the menu to close")

        def hide_and_show():
            self.desktop.xdotool("key", "super+alt+g")
            self.program.wait_for_overlay(viewable=False)
            self.desktop.xdotool("key", "super+alt+g")

        # Properties, input shape and mapping; not the raises ("configure") with which the
        # overlay answers the menu opening above it.
        cases = [
            ("an opacity step", opacity_step, []),
            ("a hide and a show, two syncs", hide_and_show, ["unmap", "map"]),
        ]
        overlay = self.program.wait_for_overlay(viewable=True)
        wait_until(lambda: self.shows(0.12), "the overlay at 0.12")
        # What they must leave alone is there from the start: above, on every desktop, out of
        # the task bar and pager.
        self.assertEqual(self.desktop.query("property", str(overlay.id), "_NET_WM_STATE").split(),
                         ["_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                          "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"])
        self.assertEqual(self.desktop.query("property", str(overlay.id), "_NET_WM_DESKTOP"),
                         "%d\n" % 0xFFFFFFFF)
        for name, act, expected in cases:
            with self.subTest(name):
                watch = WriteWatch(self.desktop, overlay.id)
                act()
                self.program.wait_for_overlay(viewable=True)
                wait_until(lambda: self.shows(0.6), "the overlay at 0.6")
                changes = [change for change in watch.changes() if change != "configure"]
                self.assertEqual(changes, expected)



class HotKeyHeldElsewhereTest(DesktopTestCase):
    DESKTOP = functools.partial(Desktop, BENEATH)
    SHARED_DESKTOP = False

    def setUp(self):
        self.desktop = self.start_desktop()

    def test_the_program_runs_without_the_hot_key_when_another_program_holds_it(self):
        self.desktop.hold_hot_key()
        program = Program(self.desktop)
        self.addCleanup(program.close)
        program.wait_for_launch()
        program.wait_for_overlay(viewable=True)
        syncs = program.sync_lines()
        # The press goes to the holder; none of the lock-key variants is left to us either, so
        # the hot key stays one program's, whatever locks are on.
        for num_lock in (False, True):
            with self.subTest(num_lock=num_lock):
                self.desktop.set_num_lock(num_lock)
                self.desktop.xdotool("key", "super+alt+g")
                if not num_lock:
                    self.assertEqual(self.desktop.holder_report(), "press")
        # A toggle the program still makes after the presses shows they did not reach it.
        program.choose_in_menu(*TOGGLE)
        wait_until(lambda: len(program.sync_lines()) >= len(syncs + OFF), "the toggle's syncs")
        self.assertEqual(program.sync_lines(), syncs + OFF)


if __name__ == "__main__":
    unittest.main()
