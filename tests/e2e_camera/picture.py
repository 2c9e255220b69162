"""What the overlay should show, computed outside the program: the camera's picture (the SMPTE
bars in the cameras' mode, converted to BGRA by GStreamer alone), filled into the screen keeping
its aspect ratio, mirrored, faded by the radial vignette, at an opacity, over the window
beneath."""

import math
import os
import subprocess
import tempfile

from cameras import MODE, REGISTRY
from desktop import SCREEN_HEIGHT, SCREEN_WIDTH
from expectations import close, vignette_at

CENTRE = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
# Both sides of the centre in the middle of a bar, where a mirrored picture differs from an
# unmirrored one by tens of levels: magenta shows on the left, cyan on the right, green between.
POINTS = [CENTRE, (CENTRE[0] - 300, CENTRE[1]), (CENTRE[0] + 300, CENTRE[1])]
# The corners the tray (top right) leaves to the window beneath.
CORNERS = [(0, 0), (0, SCREEN_HEIGHT - 1), (SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1)]


class Frame:
    """One camera frame in `mode` (raw video caps), BGRA."""

    def __init__(self, mode=MODE):
        fields = dict(field.split("=") for field in mode.split(",")[1:])
        self.width, self.height = int(fields["width"]), int(fields["height"])
        env = dict(os.environ, GST_REGISTRY=REGISTRY)
        with tempfile.NamedTemporaryFile(prefix="tavelin-e2e-frame-") as file:
            subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", "pattern=smpte",
                            "num-buffers=1", "!", mode, "!", "videoconvert", "!",
                            "video/x-raw,format=BGRA", "!", "filesink", "location=" + file.name],
                           env=env, check=True, timeout=60)
            self.data = file.read()
        if len(self.data) != self.width * self.height * 4:
            raise AssertionError("the reference frame has %d bytes" % len(self.data))

    def rgb(self, x, y):
        x = min(max(x, 0), self.width - 1)
        y = min(max(y, 0), self.height - 1)
        offset = (y * self.width + x) * 4
        blue, green, red = self.data[offset:offset + 3]
        return red, green, blue

    def on_screen(self, screen_x, screen_y):
        """The colour under a screen pixel: aspect-fill, mirrored, bilinear."""
        scale = max(SCREEN_WIDTH / self.width, SCREEN_HEIGHT / self.height)
        left = (SCREEN_WIDTH - self.width * scale) / 2
        top = (SCREEN_HEIGHT - self.height * scale) / 2
        u = (SCREEN_WIDTH - (screen_x + 0.5) - left) / scale - 0.5
        v = (screen_y + 0.5 - top) / scale - 0.5
        x0, y0 = math.floor(u), math.floor(v)
        fx, fy = u - x0, v - y0
        corners = [self.rgb(x0, y0), self.rgb(x0 + 1, y0), self.rgb(x0, y0 + 1),
                   self.rgb(x0 + 1, y0 + 1)]
        weights = [(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy]
        return [sum(c[channel] * w for c, w in zip(corners, weights)) for channel in range(3)]

    def overlay_pixel(self, screen_x, screen_y, opacity, beneath):
        weight = opacity * vignette_at(screen_x, screen_y)
        camera = self.on_screen(screen_x, screen_y)
        return tuple(beneath[c] * (1 - weight) + camera[c] * weight for c in range(3))


def mismatches(desktop, frame, opacity, beneath):
    """The sampled points where the screen is not the overlay at `opacity` (within 3 levels),
    with what they show and what they should; empty when it is."""
    found = []
    for x, y in POINTS:
        actual = desktop.pixel(x, y)
        expected = frame.overlay_pixel(x, y, opacity, beneath)
        if not close(actual, expected):
            found.append(((x, y), actual, tuple(round(value) for value in expected)))
    return found
