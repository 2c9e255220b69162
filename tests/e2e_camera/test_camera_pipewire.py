"""A PipeWire camera over a long session: many hot-key toggles, and PipeWire, its session manager
and the camera restarting under the program. The program lives, its moving picture comes back by
itself, and it keeps neither descriptors nor memory from one round to the next."""

import unittest

from camera_desktop import CameraDesktopTest
from cameras import PipeWireCamera
from desktop import wait_until
from pipewire_restarts import PipeWireRestarts, descriptors, resident_kib


class PipeWireCameraOverTimeTest(CameraDesktopTest, PipeWireRestarts):
    def test_the_moving_picture_returns_by_itself_after_each_pipewire_restart(self):
        with PipeWireCamera() as camera, self.launch(camera) as program:
            self.restart_pipewire_under(program, camera)

    def test_a_hundred_hot_key_toggles_leave_nothing_behind(self):
        with PipeWireCamera() as camera, self.launch(camera) as program:
            program.wait_for_launch()
            self.wait_for_picture(0.12)
            before = None
            for toggle in range(100):
                viewable = toggle % 2 == 1
                self.desktop.xdotool("key", "super+alt+g")
                program.wait_for_overlay(viewable)
                if toggle == 9:
                    before = (descriptors(program), resident_kib(program))
            wait_until(self.shows_a_picture, "the camera's picture")
            self.wait_for_motion()
            self.assertEqual(descriptors(program), before[0])
            self.assertLess(resident_kib(program) - before[1], 8 * 1024)
            self.assertIsNone(program.process.poll())


if __name__ == "__main__":
    unittest.main()
