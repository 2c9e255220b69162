"""On a compositor that scales buffers (sway offers viewporter), the overlay's buffers hold the
camera's pixels, not the output's: 1280x720 for a 1280x720 camera and 640x360 (the part aspect
fill shows) for a 640x480 one on a 1920x1080 output, whatever the output's scale. sway stretches
them over the output, and the screen shows the picture computed at full size (aspect fill,
mirror, vignette, opacity) within what that stretching changes."""

import ctypes
import os
import unittest

from camera_desktop import launch
from cameras import PluginCamera
from desktop import wait_until
from desktop_case import DesktopTestCase
from picture import Frame
from sway_desktop import BAR_HEIGHT, OUTPUT, SCREEN_HEIGHT, SCREEN_WIDTH, SwayDesktop

OPACITY = 0.12
# Every STEP-th pixel both ways, below the bar (where the tray icon comes and goes), which grows
# with the output's scale.
STEP = 4
TOP = 2 * BAR_HEIGHT
# The compositor's bilinear stretch of a camera-sized picture differs from the picture drawn at
# full size by a level or two on average, and by a few more along the colour bars' edges. A
# picture not mirrored, not faded by the vignette, at another opacity or cropped otherwise
# differs by several levels on average and by tens over whole regions.
MEAN_BOUND = 0.6
PERCENTILE = 0.99
PERCENTILE_BOUND = 5


def samples():
    return [(x, y) for y in range(TOP + STEP // 2, SCREEN_HEIGHT, STEP)
            for x in range(STEP // 2, SCREEN_WIDTH, STEP)]


def log_to_runtime_file():
    """In this process's own mount namespace, a system log socket the program cannot reach, so
    its system log is the file in its runtime directory, which the test reads."""
    if not os.path.exists("/dev/log"):
        return
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mount.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong,
                           ctypes.c_char_p]
    ms_bind = 0x1000
    if libc.mount(b"/dev/null", b"/dev/log", None, ms_bind, None) != 0:
        error = ctypes.get_errno()
        raise OSError(error, "hiding /dev/log: %s" % os.strerror(error))


class ViewportTest(DesktopTestCase):
    DESKTOP = SwayDesktop

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        log_to_runtime_file()
        cls.desktop.park_pointer()
        cls.empty = cls.desktop.screenshot()

    def expected_picture(self, frame):
        """The overlay over the empty desktop at every sample, from the full-size picture."""
        return [frame.overlay_pixel(x, y, OPACITY, self.empty.pixel(x, y)) for x, y in samples()]

    @staticmethod
    def errors(shot, expected):
        """The mean error per channel, and the PERCENTILE of the samples' largest channel error."""
        worst, total = [], 0.0
        for (x, y), wanted in zip(samples(), expected):
            shown = shot.pixel(x, y)
            differences = [abs(shown[c] - wanted[c]) for c in range(3)]
            total += sum(differences)
            worst.append(max(differences))
        worst.sort()
        return total / (3 * len(worst)), worst[int(PERCENTILE * (len(worst) - 1))]

    def matches(self, expected):
        mean, percentile = self.errors(self.desktop.screenshot(), expected)
        self.last_errors = (round(mean, 2), round(percentile, 1))
        return mean <= MEAN_BOUND and percentile <= PERCENTILE_BOUND

    def test_camera_sized_buffers_show_the_full_size_picture_at_every_scale(self):
        cases = [
            ("1280x720", "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1",
             "1280x720"),
            ("640x480", "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1",
             "640x360"),
        ]
        for camera_size, mode, buffers in cases:
            frame = Frame(mode)
            expected = self.expected_picture(frame)
            with PluginCamera() as camera:
                with open(camera.node, "w", encoding="ascii") as node:
                    node.write(mode + "\n")
                log = os.path.join(camera.runtime, "tavelin.log")
                with launch(self.desktop, camera) as program:
                    program.wait_for_line("S1 sync done", 2)
                    try:
                        for scale in ("1", "1.5", "2"):
                            with self.subTest(camera=camera_size, scale=scale):
                                self.desktop.swaymsg("output %s scale %s" % (OUTPUT, scale))
                                self.desktop.park_pointer()
                                self.last_errors = None
                                wait_until(lambda: self.matches(expected),
                                           lambda: "the picture; (mean, %d%%) errors: %s" % (
                                               round(PERCENTILE * 100), self.last_errors))
                                # Before the first frame there is nothing to hold but a clear
                                # pixel; once there is, one size for every scale.
                                made = self.buffer_sizes(log, program)
                                self.assertEqual([size for size in made if size != "1x1"],
                                                 [buffers])
                    finally:
                        self.desktop.swaymsg("output %s scale 1" % OUTPUT)

    @staticmethod
    def buffer_sizes(log, program):
        """The sizes of the buffers the program made, in the order it made them."""
        prefix = "tavelin[%d] Wayland: overlay buffers " % program.process.pid
        with open(log, encoding="utf-8", errors="replace") as file:
            return [line[len(prefix):].split()[0] for line in file if line.startswith(prefix)]


if __name__ == "__main__":
    unittest.main()
