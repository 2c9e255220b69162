"""What standard error carries while the camera library talks."""

import unittest

from camera_desktop import CameraDesktopTest
from cameras import PluginCamera
from program import assert_library_talk_logged, only_system_lines, private_runtime_dir



class CameraMessagesTest(CameraDesktopTest):
    def test_gstreamer_debug_output_goes_to_the_system_log_not_to_standard_error(self):
        runtime = private_runtime_dir(self)
        talkative = {"GST_DEBUG": "4", "G_MESSAGES_DEBUG": "all",
                     "XDG_RUNTIME_DIR": runtime}
        with PluginCamera() as camera, self.launch(camera, extra_env=talkative) as program:
            program.wait_for_launch()
            program.wait_for_overlay(viewable=True)
            self.wait_for_picture(0.12)
            only_system_lines(self, program.lines())
        assert_library_talk_logged(self, runtime, "GStreamer")


if __name__ == "__main__":
    unittest.main()
