"""A second launch on the same desktop leaves at once and takes nothing from the first: not its
tray icon, not its camera, not its hot key."""

import subprocess
import time
import unittest

from camera_desktop import CameraDesktopTest
from cameras import PluginCamera
from desktop import wait_until
from program import PROGRAM


class SecondInstanceTest(CameraDesktopTest):
    def test_a_second_launch_leaves_with_one_line_and_the_first_keeps_everything(self):
        with PluginCamera() as camera, self.launch(camera) as first:
            first.wait_for_launch()
            first.wait_for_overlay(viewable=True)
            self.wait_for_picture(0.12)
            icon = wait_until(first.tray_icon, "the first's tray icon")
            launched = first.lines()

            started = time.monotonic()
            second = subprocess.run([PROGRAM], env=camera.program_env(self.desktop.env),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    text=True, timeout=30)
            print("\nthe second launch left after %.2f s" % (time.monotonic() - started))
            self.assertEqual(second.returncode, 0)
            self.assertEqual(len(second.stderr.splitlines()), 1, second.stderr)
            self.assertNotIn("S0", second.stderr)

            # Had the second opened the camera, the first would have seen it busy.
            time.sleep(0.5)
            self.assertEqual(first.lines(), launched)
            self.assertEqual(first.tray_icon().id, icon.id)
            self.wait_for_picture(0.12)
            # The hot key is still the first's: no other program can take it, and it toggles.
            with self.assertRaises(AssertionError):
                self.desktop.hold_hot_key()
            self.desktop.xdotool("key", "super+alt+g")
            first.wait_for_line("S0 sync on=false ready=true busy=false")
            first.wait_for_overlay(viewable=False)
            self.assertNotIn("KVO busy=true", first.lines())


if __name__ == "__main__":
    unittest.main()
