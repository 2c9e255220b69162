"""What standard error carries while the camera library talks."""

import os
import re
import tempfile
import unittest

from camera_desktop import CameraDesktopTest
from cameras import PluginCamera

SYSTEM_LINE = re.compile(
    r"^(D4|C0a|C1|RA|RA-main|CAMERA_DENIED|B[1-6]|KVO|S0|S1|WILL_TERMINATE|M2)( |$)")


class CameraMessagesTest(CameraDesktopTest):
    def test_gstreamer_debug_output_goes_to_the_system_log_not_to_standard_error(self):
        runtime = tempfile.TemporaryDirectory(prefix="tavelin-e2e-runtime-")
        self.addCleanup(runtime.cleanup)
        os.chmod(runtime.name, 0o700)
        talkative = {"GST_DEBUG": "4", "G_MESSAGES_DEBUG": "all",
                     "XDG_RUNTIME_DIR": runtime.name}
        with PluginCamera() as camera, self.launch(camera, extra_env=talkative) as program:
            program.wait_for_launch()
            program.wait_for_overlay(viewable=True)
            self.wait_for_picture(0.12)
            for line in program.lines():
                self.assertRegex(line, SYSTEM_LINE)
        if not os.path.exists("/dev/log"):
            # No system log here: the messages went to the runtime directory instead.
            with open(os.path.join(runtime.name, "tavelin.log"), encoding="utf-8",
                      errors="replace") as log:
                self.assertIn(" GStreamer ", log.read())


if __name__ == "__main__":
    unittest.main()
