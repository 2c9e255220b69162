"""On a compositor that scales buffers (sway offers viewporter), the overlay's buffers hold the
camera's pixels, not the output's: 1280x720 for a 1280x720 camera and 640x360 (the part aspect
fill shows) for a 640x480 one on a 1920x1080 output, whatever the output's scale. sway stretches
them over the output, and the screen shows the picture computed at full size (aspect fill,
mirror, vignette, opacity) within what that stretching changes."""

import os
import unittest

from camera_desktop import launch
from cameras import PluginCamera
from desktop_case import DesktopTestCase
from picture import Frame
from sway_desktop import BAR_HEIGHT, OUTPUT, SwayDesktop
from viewport_checks import CAMERAS, ViewportPicture, buffer_sizes, log_to_runtime_file

# Below the bar (where the tray icon comes and goes), which grows with the output's scale.
TOP = 2 * BAR_HEIGHT


class ViewportTest(DesktopTestCase):
    DESKTOP = SwayDesktop

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        log_to_runtime_file()
        cls.desktop.park_pointer()
        cls.empty = cls.desktop.screenshot()

    def test_camera_sized_buffers_show_the_full_size_picture_at_every_scale(self):
        for camera_size, mode, buffers in CAMERAS:
            picture = ViewportPicture(Frame(mode), self.empty, TOP)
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
                                picture.wait_until_shown(self.desktop)
                                # Before the first frame there is nothing to hold but a clear
                                # pixel; once there is, one size for every scale.
                                made = buffer_sizes(log, program)
                                self.assertEqual([size for size in made if size != "1x1"],
                                                 [buffers])
                    finally:
                        self.desktop.swaymsg("output %s scale 1" % OUTPUT)


if __name__ == "__main__":
    unittest.main()
