"""What the viewport tests of every compositor share: the cameras they run, how the picture on
screen is compared with the one computed at full size, and how the program's buffer sizes are
read from its log.

The compositor's bilinear stretch of a camera-sized picture differs from the picture drawn at
full size by a level or two on average, and by a few more along the colour bars' edges. A picture
not mirrored, not faded by the vignette, at another opacity or cropped otherwise differs by
several levels on average and by tens over whole regions."""

import ctypes
import os

from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, wait_until
from headless_desktop import isolate

OPACITY = 0.12
# Every STEP-th pixel both ways.
STEP = 4
MEAN_BOUND = 0.6
PERCENTILE = 0.99
PERCENTILE_BOUND = 5
# (camera size, the camera's mode, the size of the overlay's buffers on a 1920x1080 output): the
# whole frame of a camera smaller than the output, and of a 4:3 one only the 16:9 part that
# aspect fill shows.
CAMERAS = [
    ("1280x720", "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1", "1280x720"),
    ("640x480", "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1", "640x360"),
]


def samples(top):
    """The sampled screen points from row `top` down."""
    return [(x, y) for y in range(top + STEP // 2, SCREEN_HEIGHT, STEP)
            for x in range(STEP // 2, SCREEN_WIDTH, STEP)]


def log_to_runtime_file():
    """In this process's own mount namespace, a system log socket the program cannot reach, so
    its system log is the file in its runtime directory, which the test reads."""
    isolate()
    if not os.path.exists("/dev/log"):
        return
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mount.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong,
                           ctypes.c_char_p]
    ms_bind = 0x1000
    if libc.mount(b"/dev/null", b"/dev/log", None, ms_bind, None) != 0:
        error = ctypes.get_errno()
        raise OSError(error, "hiding /dev/log: %s" % os.strerror(error))


def buffer_sizes(log, program):
    """The sizes of the buffers the program made, in the order it made them."""
    prefix = "tavelin[%d] Wayland: overlay buffers " % program.process.pid
    with open(log, encoding="utf-8", errors="replace") as file:
        return [line[len(prefix):].split()[0] for line in file if line.startswith(prefix)]


class ViewportPicture:
    """The overlay of `frame` over the `empty` desktop, at every sample from row `top` down."""

    def __init__(self, frame, empty, top):
        self.points = samples(top)
        self.expected = [frame.overlay_pixel(x, y, OPACITY, empty.pixel(x, y))
                         for x, y in self.points]
        self.last_errors = None

    def errors(self, shot):
        """The mean error per channel, and the PERCENTILE of the samples' largest channel
        error."""
        worst, total = [], 0.0
        for (x, y), wanted in zip(self.points, self.expected):
            shown = shot.pixel(x, y)
            differences = [abs(shown[c] - wanted[c]) for c in range(3)]
            total += sum(differences)
            worst.append(max(differences))
        worst.sort()
        return total / (3 * len(worst)), worst[int(PERCENTILE * (len(worst) - 1))]

    def shown_by(self, desktop):
        mean, percentile = self.errors(desktop.screenshot())
        self.last_errors = (round(mean, 2), round(percentile, 1))
        return mean <= MEAN_BOUND and percentile <= PERCENTILE_BOUND

    def wait_until_shown(self, desktop):
        self.last_errors = None
        wait_until(lambda: self.shown_by(desktop),
                   lambda: "the picture; (mean, %d%%) errors: %s" % (
                       round(PERCENTILE * 100), self.last_errors))
