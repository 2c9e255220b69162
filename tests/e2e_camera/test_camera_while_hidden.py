"""The camera runs only while its picture can be seen: without a compositing manager the overlay
cannot be shown, so the camera is not held; when one appears the camera starts and the picture
shows, and when it goes the camera is let go again. The log says only what the system did."""

import os
import time
import unittest

from camera_desktop import CameraDesktopTest
from cameras import PluginCamera
from desktop import wait_until


def holds(program, node):
    """Whether the program has the camera's node open, as it does while it streams."""
    directory = "/proc/%d/fd" % program.process.pid
    for fd in os.listdir(directory):
        try:
            if os.readlink(os.path.join(directory, fd)) == node:
                return True
        except FileNotFoundError:
            pass
    return False


class CameraWhileHiddenTest(CameraDesktopTest):
    def test_the_camera_is_held_only_while_a_compositor_lets_the_overlay_show(self):
        self.desktop.stop_compositor()
        self.addCleanup(lambda: self.desktop.compositor or self.desktop.start_compositor())
        with PluginCamera() as camera, self.launch(camera) as program:
            program.wait_for_line("S1 sync done", 2)
            launched = program.lines()
            self.assertEqual(launched[-3:], ["KVO busy=false",
                                             "S0 sync on=true ready=true busy=false",
                                             "S1 sync done"])
            deadline = time.monotonic() + 1.5
            while time.monotonic() < deadline:
                self.assertFalse(holds(program, camera.node), "the camera runs unseen")
                time.sleep(0.05)
            self.assertFalse(program.overlay().viewable)

            for round_ in range(2):
                self.desktop.start_compositor()
                wait_until(lambda: holds(program, camera.node), "the camera to start")
                program.wait_for_overlay(viewable=True)
                self.wait_for_picture(0.12)

                self.desktop.stop_compositor()
                program.wait_for_overlay(viewable=False)
                wait_until(lambda: not holds(program, camera.node), "the camera to stop")
            # The desktop's condition is not the user's wish, nor another application's use of
            # the camera: the system's own lines and the toggle's title are untouched.
            self.assertEqual(program.lines(), launched)


if __name__ == "__main__":
    unittest.main()
