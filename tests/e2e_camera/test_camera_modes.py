"""Cameras as they really are: each lists its modes the way V4L2 does, largest first, and the
program captures with the one that puts motion first, decoding MJPEG where that is it. The
picture on screen changes at the camera's chosen rate; a camera with no mode the program can show
is refused as unusable, with the reason in the tray's tooltip."""

import subprocess
import unittest

from camera_desktop import CameraDesktopTest, launch
from cameras import LOG_READABLE, PluginCamera, without_plugin
from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, X11_TOOL, wait_until
from launch_logs import launch_log
from picture import Frame
from status_notifier import DBusTray


def raw(format_name, width, height, rate):
    return "video/x-raw,format=%s,width=%d,height=%d,framerate=%d/1" % (
        format_name, width, height, rate)


def mjpeg(width, height, rate):
    return "image/jpeg,width=%d,height=%d,framerate=%d/1" % (width, height, rate)


def modes(*listed):
    return "; ".join(listed)


# The camera, its modes in V4L2's order, and the mode the program should capture with.
CAMERAS = [
    ("laptop", modes(raw("YUY2", 1920, 1080, 5), raw("YUY2", 1280, 720, 10),
                     raw("YUY2", 640, 480, 30)),
     "YUY2 640x480 at 30/1 fps"),
    # Uncompressed at full rate only below 640x480: the MJPEG mode is decoded instead.
    ("1080p USB", modes(raw("YUY2", 1920, 1080, 5), raw("YUY2", 1280, 720, 10),
                        raw("YUY2", 320, 240, 30), mjpeg(1920, 1080, 30), mjpeg(1280, 720, 30)),
     "MJPEG 1280x720 at 30/1 fps"),
    ("MJPEG only", modes(mjpeg(1920, 1080, 30), mjpeg(1280, 720, 30), mjpeg(640, 480, 30)),
     "MJPEG 1280x720 at 30/1 fps"),
    # Thinned to 30 on the way.
    ("60 fps", raw("YUY2", 1280, 720, 60), "YUY2 1280x720 at 60/1 fps"),
    ("NV12", modes(raw("NV12", 1920, 1080, 30), raw("NV12", 1280, 720, 30),
                   raw("NV12", 640, 480, 30)),
     "NV12 1280x720 at 30/1 fps"),
    # 1024x768 is taller than the 720 rows wanted: the largest that fits is taken.
    ("4:3", modes(raw("YUY2", 1600, 1200, 10), raw("YUY2", 1024, 768, 30),
                  raw("YUY2", 800, 600, 30), raw("YUY2", 640, 480, 30)),
     "YUY2 800x600 at 30/1 fps"),
]

# How long the screen is watched, and the fewest picture changes a second it must show then: well
# above the 5 and 10 frames of a camera's large slow modes, well below the 30 every camera here
# can send, so that a busy machine does not fail it.
WATCHED_MS = 3000
FEWEST_CHANGES_A_SECOND = 15


class CameraModesTest(CameraDesktopTest):
    def changes_a_second(self):
        """How often the centre of the screen changed a second, over the watched time."""
        counted = subprocess.run(
            [X11_TOOL, "count-changes", str(SCREEN_WIDTH // 2), str(SCREEN_HEIGHT // 2),
             str(WATCHED_MS)], env=self.desktop.env, check=True, capture_output=True, text=True,
            timeout=60).stdout
        return int(counted) * 1000 / WATCHED_MS

    def test_each_camera_shows_a_picture_at_the_rate_of_the_mode_chosen_for_motion(self):
        for name, listed, chosen in CAMERAS:
            with self.subTest(camera=name), PluginCamera(modes=listed, picture="steps") as camera, \
                    self.launch(camera) as program:
                program.wait_for_launch()
                self.assertEqual(program.lines(), launch_log(camera.name))
                program.wait_for_overlay(viewable=True)
                if LOG_READABLE:
                    self.assertEqual(wait_until(camera.logged_mode, "the mode's log line"),
                                     chosen)
                # The first frames may still be on their way.
                program.wait_for(lambda: self.changes_a_second() >= FEWEST_CHANGES_A_SECOND,
                                 "the picture to change %d times a second" %
                                 FEWEST_CHANGES_A_SECOND)

    def test_a_four_by_three_camera_fills_the_screen_keeping_its_aspect(self):
        chosen = raw("YUY2", 800, 600, 30)
        with PluginCamera(modes=modes(raw("YUY2", 1600, 1200, 10), chosen)) as camera, \
                self.launch(camera) as program:
            program.wait_for_launch()
            self.wait_for_picture(0.12, Frame(chosen))

    def test_a_camera_it_cannot_show_is_refused_and_the_tray_says_why(self):
        # A D-Bus tray, whose item's tooltip can be read.
        desktop = self.start_desktop(tray=False)
        tray = self.enterContext(DBusTray(desktop))
        tray.start_host()
        unusable = [
            ("no mode it can show", modes("video/x-h264,width=1920,height=1080,framerate=30/1",
                                          raw("NOPE", 640, 480, 30)), None,
             "The camera sends its picture in no format Tavelin can show."),
            ("MJPEG without a decoder", mjpeg(1280, 720, 30), "libgstjpeg.so",
             "A GStreamer plugin that Tavelin needs for this camera is not installed."),
        ]
        for name, listed, missing, reason in unusable:
            with self.subTest(camera=name), PluginCamera(modes=listed) as camera:
                env = without_plugin(camera, missing) if missing else None
                with launch(desktop, camera, extra_env=env) as program:
                    program.wait_for_line("CAMERA_DENIED called")
                    self.assertEqual(program.lines(), ["D4 starting camera flow",
                                                       "C0a authorized -> buildCamera",
                                                       "B1 device=" + camera.name,
                                                       "CAMERA_DENIED called"])
                    tray.wait_for_item()
                    wait_until(lambda: "camera-disabled-symbolic" in
                               tray.item_property("IconName"), "the denied camera's icon")
                    self.assertIn("Tavelin: camera denied", tray.item_property("ToolTip"))
                    self.assertIn(reason, tray.item_property("ToolTip"))
                    self.assertIsNone(program.overlay())


if __name__ == "__main__":
    unittest.main()
