"""Launch with a real camera pipeline: the log names the camera, the screen shows its picture."""

import os
import signal
import time
import unittest

from camera_desktop import CameraDesktopTest
from cameras import PipeWireCamera, PluginCamera
from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, wait_until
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

    def test_a_termination_signal_while_the_camera_starts_ends_the_program_cleanly(self):
        # The camera starts on a thread of its own while the toolkit and the tray start; a
        # signal meets it at any point of that, or of the pipeline's own start after it.
        cases = [(PluginCamera, moment) for moment in (0.02, 0.05, 0.1, 0.2, 0.4)] + \
            [(PipeWireCamera, moment) for moment in (0.05, 0.2)]
        for make, moment in cases:
            with self.subTest(camera=make.__name__, moment=moment), make() as camera, \
                    self.launch(camera) as program:
                time.sleep(moment)
                wait_until(lambda: program.catches(signal.SIGTERM), "the program to catch signals")
                os.kill(program.process.pid, signal.SIGTERM)
                self.assertEqual(program.wait_for_exit(), 0, program.lines())
                self.assertEqual(program.lines().count("WILL_TERMINATE"), 1, program.lines())


if __name__ == "__main__":
    unittest.main()
