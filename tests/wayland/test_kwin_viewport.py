"""On KWin, which offers viewporter, the overlay's buffers hold the camera's pixels, not the
output's, at scale 1 and at scale 2 (a 3840x2160 output, 1920x1080 in logical pixels), and the
screen shows the picture computed at full size within what KWin's stretching changes. At scale
2 the pictures are KWin's, scaled back to logical pixels."""

import os
import unittest

from camera_desktop import launch
from cameras import PluginCamera
from desktop_case import DesktopTestCase
from kwin_desktop import KWinDesktop
from picture import Frame
from viewport_checks import CAMERAS, ViewportPicture, buffer_sizes, log_to_runtime_file


class KWinViewportTest(DesktopTestCase):
    DESKTOP = KWinDesktop
    SHARED_DESKTOP = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        log_to_runtime_file()

    def test_camera_sized_buffers_show_the_full_size_picture_at_scale_1(self):
        self.check_cameras(scale=1)

    def test_camera_sized_buffers_show_the_full_size_picture_at_scale_2(self):
        self.check_cameras(scale=2)

    def check_cameras(self, scale):
        desktop = self.start_desktop(scale=scale)
        empty = desktop.screenshot()
        for camera_size, mode, buffers in CAMERAS:
            with self.subTest(camera=camera_size), PluginCamera() as camera:
                picture = ViewportPicture(Frame(mode), empty, 0)
                with open(camera.node, "w", encoding="ascii") as node:
                    node.write(mode + "\n")
                with launch(desktop, camera) as program:
                    picture.wait_until_shown(desktop)
                    made = buffer_sizes(os.path.join(camera.runtime, "tavelin.log"), program)
                    self.assertEqual([size for size in made if size != "1x1"], [buffers])


if __name__ == "__main__":
    unittest.main()
