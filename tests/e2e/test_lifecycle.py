"""The camera refused, and the ways the program ends."""

import functools
import os
import signal
import time
import unittest

from desktop import Desktop, wait_until
from desktop_case import DesktopTestCase
from program import Program

BENEATH = (90, 90, 90)
END_OF_LOG = "WILL_TERMINATE"
# Menu rows from the top: the toggle, the opacity row, Quit (separators are skipped).
QUIT = ["Down", "Down", "Down", "Return"]
TERMINATION_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
# When the signal comes: "load" while the libraries load, before any of them is set up; seconds
# after the start (not before the program can catch it, which nothing could); "streaming" once
# the overlay shows the camera.
SIGNAL_MOMENTS = ("load", 0.05, 0.1, 0.3, "streaming")


def darkest(rows):
    return min(min(pixel) for row in rows for pixel in row)


class LifecycleTest(DesktopTestCase):
    DESKTOP = functools.partial(Desktop, BENEATH)

    def launch(self, camera_access="granted", **options):
        program = Program(self.desktop, camera_access, **options)
        self.addCleanup(program.close)
        return program

    def icon_pixels(self, program):
        icon = wait_until(program.tray_icon, "the tray icon")
        return self.desktop.pixels(icon.x, icon.y, icon.width, icon.height)

    def toggle_row(self, program):
        """The pixels of the menu's first row, where the toggle's title is."""
        menu = program.open_menu()
        rows = self.desktop.pixels(menu.x, menu.y, menu.width, 22)
        self.desktop.xdotool("key", "Escape")
        wait_until(lambda: program.menu() is None, "the menu to close")
        return rows

    def test_a_refused_camera_shows_the_warning_icon_and_a_disabled_toggle(self):
        granted = self.launch()
        granted.wait_for_line("B6 camera flow complete")
        wait_until(lambda: granted.tray_icon() and darkest(self.icon_pixels(granted)) < 64,
                   "the camera icon")
        camera_icon = self.icon_pixels(granted)
        enabled_row = self.toggle_row(granted)
        granted.close()

        denied = self.launch("denied")
        denied.wait_for_line("CAMERA_DENIED called")
        self.assertEqual(denied.lines(), [
            "D4 starting camera flow",
            "C1 calling requestAccess",
            "RA requestAccess callback granted=false",
            "RA-main granted=false",
            "CAMERA_DENIED called",
        ])
        # Drawn, not a frame of the panel alone while the tray embeds the icon.
        wait_until(lambda: denied.tray_icon() and self.icon_pixels(denied) != camera_icon and
                   darkest(self.icon_pixels(denied)) < 64, "the warning icon")
        self.assertIsNone(denied.overlay())
        # Enabled titles are drawn in the text colour, disabled ones greyed out.
        self.assertLess(darkest(enabled_row), 64)
        self.assertGreater(darkest(self.toggle_row(denied)), 96)

    def assert_ended_cleanly(self, program, sessions=1):
        self.assertEqual(program.wait_for_exit(), 0)
        self.assertEqual(program.lines()[-1], END_OF_LOG)
        self.assertEqual(program.lines().count(END_OF_LOG), 1)
        self.assertEqual(program.report(), ["session running=false"] * sessions)

    def test_quit_in_the_menu_ends_the_program_with_the_camera_stopped(self):
        program = self.launch()
        program.wait_for_line("B6 camera flow complete")
        program.wait_for_overlay(viewable=True)
        program.choose_in_menu(*QUIT)
        self.assert_ended_cleanly(program)

    def test_termination_signals_take_the_same_way_out_from_the_first_instant(self):
        for sig in TERMINATION_SIGNALS:
            for moment in SIGNAL_MOMENTS:
                with self.subTest(signal=sig.name, moment=moment):
                    if moment == "load":
                        program = self.launch(signal_at_load=sig)
                    else:
                        program = self.launch()
                    if moment == "streaming":
                        program.wait_for_line("B6 camera flow complete")
                        program.wait_for_overlay(viewable=True)
                        os.kill(program.process.pid, sig)
                    elif moment != "load":
                        time.sleep(moment)
                        wait_until(lambda: program.catches(sig), "the program to catch signals")
                        os.kill(program.process.pid, sig)
                    self.assertEqual(program.wait_for_exit(), 0, program.lines())
                    lines = program.lines()
                    self.assertEqual(lines.count(END_OF_LOG), 1, lines)
                    # Only the camera's own thread may still write as the process ends: the
                    # access answer's first line.
                    self.assertLessEqual(set(lines[lines.index(END_OF_LOG) + 1:]),
                                         {"RA requestAccess callback granted=true"}, lines)
                    # Early, the camera may not be built yet: then there is no session to stop.
                    report = program.report()
                    self.assertIn(report, ([], ["session running=false"]))
                    if moment == "streaming":
                        self.assertEqual(report, ["session running=false"])
                    program.close()

    def test_quit_ends_the_program_while_the_camera_hangs_in_its_start(self):
        program = self.launch(camera_start="hangs")
        program.wait_for_line("B6 camera flow complete")
        program.choose_in_menu(*QUIT)
        # The stop waits behind the start for a while, then the program ends all the same.
        self.assert_ended_cleanly(program)

    def test_the_overlay_stays_unmapped_until_its_camera_sends_a_picture(self):
        program = self.launch(camera_start="hangs")
        program.wait_for_line("B6 camera flow complete")
        # The menu answers a click: the event loop has gone well past the overlay's first update.
        program.open_menu()
        overlay = program.overlay()
        self.assertIsNotNone(overlay, "the overlay window is made with the camera")
        self.assertFalse(overlay.viewable, "an overlay with no picture yet is not shown")

    def test_a_closed_standard_error_costs_the_log_lines_not_the_program(self):
        # As with `tavelin 2>&1 | head -1`: the reader goes after the first line.
        program = self.launch(stderr_pipe=True)
        self.assertEqual(program.stderr.readline(), b"D4 starting camera flow\n")
        program.stderr.close()
        program.wait_for_overlay(viewable=True)
        for viewable in (False, True, False):
            self.desktop.xdotool("key", "super+alt+g")
            program.wait_for_overlay(viewable)
        program.choose_in_menu(*QUIT)
        self.assertEqual(program.wait_for_exit(), 0)

if __name__ == "__main__":
    unittest.main()
