"""Launch with a real camera pipeline: the log names the camera, the screen shows its picture."""

import unittest

from camera_desktop import CameraDesktopTest
from cameras import PipeWireCamera, PluginCamera
from desktop import SCREEN_HEIGHT, SCREEN_WIDTH
from picture import CORNERS


def launch_log(camera_name):
    return [
        "D4 starting camera flow",
        "C0a authorized -> buildCamera",
        "B1 device=" + camera_name,
        "B3 session ok",
        "B4 window made",
        "B5 kvo armed",
        "S0 sync on=true ready=true busy=false",
        "S1 sync done",
        "B6 camera flow complete",
        "KVO busy=false",
        "S0 sync on=true ready=true busy=false",
        "S1 sync done",
    ]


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
