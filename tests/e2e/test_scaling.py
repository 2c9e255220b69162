"""The overlay on scaled desktops: whatever scale Qt gives its own windows, the overlay covers
the whole screen in device pixels, and its picture is the one at 1x, pixel for pixel."""

import subprocess
import unittest

from desktop import (PROBE_TOOL, SCREEN_HEIGHT, SCREEN_WIDTH, Desktop, die_with_parent, stop,
                     wait_until)
from expectations import close, overlay_pixel
from program import Program

BENEATH = (40, 80, 144)
OPENED = (150, 60, 30)
CENTRE = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
# The centre and a point in each quarter of the screen, where the vignette lets the camera through.
POINTS = [CENTRE] + [(CENTRE[0] + dx, CENTRE[1] + dy) for dx in (-350, 350) for dy in (-200, 200)]
CLEAR_CORNER = (0, SCREEN_HEIGHT - 1)

# (what the user set, the program's environment, X resources)
SCALES = [
    ("QT_SCALE_FACTOR=2", {"QT_SCALE_FACTOR": "2"}, None),
    ("Xft.dpi: 192", {}, "Xft.dpi: 192\n"),
    ("QT_SCREEN_SCALE_FACTORS=1.5", {"QT_ENABLE_HIGHDPI_SCALING": "1",
                                     "QT_SCREEN_SCALE_FACTORS": "1.5"}, None),
]


def wrong_points(desktop, beneath):
    return [(point, desktop.pixel(*point)) for point in POINTS
            if not close(desktop.pixel(*point), overlay_pixel(*point, 0.12, beneath))]


class ScaledDesktopTest(unittest.TestCase):
    def test_the_overlay_covers_the_screen_with_the_unscaled_picture_and_shows_new_windows(self):
        for name, env, resources in SCALES:
            with self.subTest(scale=name), Desktop(BENEATH) as desktop:
                if resources:
                    subprocess.run(["xrdb", "-merge"], input=resources, text=True,
                                   env=desktop.env, check=True, timeout=30)
                with Program(desktop, extra_env=env) as program:
                    overlay = program.wait_for_overlay(viewable=True)
                    self.assertEqual((overlay.x, overlay.y, overlay.width, overlay.height),
                                     (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT))
                    wait_until(lambda: not wrong_points(desktop, BENEATH),
                               lambda: "the 1x picture; wrong: %s" % wrong_points(desktop,
                                                                                  BENEATH))
                    # A window opened while the overlay is shown: the overlay goes back above
                    # it, and it shows through the clear corner and beneath the picture.
                    opened = subprocess.Popen(
                        [PROBE_TOOL, "%02x%02x%02x" % OPENED], env=desktop.env,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                        preexec_fn=die_with_parent)
                    self.addCleanup(stop, opened)
                    wait_until(lambda: desktop.pixel(*CLEAR_CORNER) == OPENED,
                               "the new window in the clear corner")
                    wait_until(lambda: not wrong_points(desktop, OPENED),
                               lambda: "the picture over the new window; wrong: %s" %
                               wrong_points(desktop, OPENED))
                    stop(opened)


if __name__ == "__main__":
    unittest.main()
