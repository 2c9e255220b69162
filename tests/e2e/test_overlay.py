"""The overlay on screen: launch, picture, click-through, stacking, and the compositor."""

import functools
import unittest

from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, Desktop, wait_until
from desktop_case import DesktopTestCase
from expectations import close, overlay_pixel
from launch_logs import answered, built
from program import Program

BENEATH = (40, 80, 144)
CENTRE = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
CORNERS = [(0, 0), (SCREEN_WIDTH - 1, 0), (0, SCREEN_HEIGHT - 1),
           (SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1)]
# Left and right of the centre, where the vignette still lets most of the image through: the
# mirror shows as red falling from left to right.
SIDES = [(CENTRE[0] - 300, CENTRE[1]), (CENTRE[0] + 300, CENTRE[1])]

LAUNCH_LOG = answered(True) + built("Headless Camera")


def shows_overlay(desktop, opacity, points):
    return all(close(desktop.pixel(x, y), overlay_pixel(x, y, opacity, BENEATH))
               for x, y in points)


class OverlayTest(DesktopTestCase):
    DESKTOP = functools.partial(Desktop, BENEATH)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.probe = cls.desktop.probe

    def setUp(self):
        self.program = Program(self.desktop)
        self.addCleanup(self.program.close)
        self.program.wait_for_launch()

    def wait_for_picture(self, opacity=0.12):
        wait_until(lambda: shows_overlay(self.desktop, opacity, [CENTRE] + SIDES),
                   lambda: "the overlay at %.2f over the window beneath; centre shows %s, "
                   "expected %s" % (opacity, self.desktop.pixel(*CENTRE),
                                    overlay_pixel(CENTRE[0], CENTRE[1], opacity, BENEATH)))

    def test_launch_writes_its_steps_and_shows_the_mirrored_camera_faintly(self):
        self.program.wait_for_line("S1 sync done", 2)
        self.assertEqual(self.program.lines(), LAUNCH_LOG)
        overlay = self.program.wait_for_overlay(viewable=True)
        self.assertEqual((overlay.x, overlay.y), (0, 0))
        self.wait_for_picture()
        for corner in CORNERS:
            self.assertEqual(self.desktop.pixel(*corner), BENEATH, corner)
        left, right = (self.desktop.pixel(*side) for side in SIDES)
        self.assertGreater(left[0], right[0] + 4, "red must fall left to right: mirrored")

    def test_clicks_reach_the_window_beneath_and_the_overlay_never_takes_the_focus(self):
        overlay = self.program.wait_for_overlay(viewable=True)
        self.wait_for_picture()
        self.desktop.xdotool("mousemove", str(CENTRE[0]), str(CENTRE[1]), "click", "1")
        self.assertEqual(self.desktop.probe_report(), "press 1 %d %d" % CENTRE)
        self.assertNotEqual(self.desktop.focus(), overlay.id)

    def test_a_window_raised_above_the_overlay_goes_back_beneath_it(self):
        overlay = self.program.wait_for_overlay(viewable=True)
        self.wait_for_picture()
        self.desktop.xdotool("windowraise", str(self.probe.window_id))
        wait_until(lambda: self.above_probe(overlay), "the overlay to be on top again")
        self.wait_for_picture()

    def above_probe(self, overlay):
        stack = [int(window) for window in self.desktop.query("stack").split()]
        return stack.index(overlay.id) > stack.index(self.probe.window_id)

    def test_without_a_compositor_the_overlay_is_unmapped_and_returns_with_it(self):
        self.program.wait_for_overlay(viewable=True)
        self.wait_for_picture()
        self.assertEqual(self.program.notices(), [])
        notices = set()
        for first in (True, False):
            self.desktop.stop_compositor()
            self.program.wait_for_overlay(viewable=False)
            for point in [CENTRE] + CORNERS:
                self.assertEqual(self.desktop.pixel(*point), BENEATH, point)
            # The first balloon may have faded by the second round.
            notices.update(wait_until(self.program.notices, "a notice in the tray")
                           if first else self.program.notices())
            self.desktop.start_compositor()
            self.program.wait_for_overlay(viewable=True)
            self.wait_for_picture()
        self.assertEqual(len(notices), 1, "the user hears once that a compositor is needed")

class OverlayWithoutSharedMemoryTest(unittest.TestCase):
    """Where the X server cannot share the program's memory, the picture travels another way."""

    def test_the_mirrored_camera_shows_all_the_same(self):
        with Desktop(BENEATH, shared_memory=False) as desktop, Program(desktop) as program:
            program.wait_for_overlay(viewable=True)
            wait_until(lambda: shows_overlay(desktop, 0.12, [CENTRE] + SIDES),
                       lambda: "the overlay at 0.12; centre shows %s" % (desktop.pixel(*CENTRE),))
            # The tray holds the top right corner.
            for corner in CORNERS:
                if corner != (SCREEN_WIDTH - 1, 0):
                    self.assertEqual(desktop.pixel(*corner), BENEATH, corner)
            left, right = (desktop.pixel(*side) for side in SIDES)
            self.assertGreater(left[0], right[0] + 4, "red must fall left to right: mirrored")


if __name__ == "__main__":
    unittest.main()
