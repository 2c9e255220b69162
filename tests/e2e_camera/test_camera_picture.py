"""Launch with a real camera pipeline: the log names the camera, the screen shows its picture."""

import unittest

from camera_desktop import CameraDesktopTest
from cameras import PipeWireCamera, PluginCamera
from desktop import SCREEN_HEIGHT, SCREEN_WIDTH
from launch_logs import launch_log
from picture import CORNERS


class CameraPictureTest(CameraDesktopTest):
    def test_launch_names_the_camera_and_shows_its_picture_mirrored_at_twelve_percent(self):
        for make in (PluginCamera, PipeWireCamera):
            with self.subTest(camera=make.__name__), make() as camera, \
                    self.launch(camera) as program:
                program.wait_for_line("S1 sync done", 2)
                self.assertEqual(program.lines(), launch_log(camera.name))
                overlay = program.wait_for_overlay(viewable=True)
                self.assertEqual((overlay.x, overlay.y, overlay.width, overlay.height),
                                 (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT))
                self.wait_for_picture(0.12)
                for corner in CORNERS:
                    self.assertEqual(self.desktop.pixel(*corner), self.BENEATH, corner)


if __name__ == "__main__":
    unittest.main()
