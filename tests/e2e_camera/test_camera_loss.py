"""No camera, or a camera that goes away while it streams: the program stays usable, and takes
the camera up again when it returns."""

import unittest

from camera_desktop import CameraDesktopTest
from cameras import PipeWireCamera, PluginCamera, without_plugin
from desktop import stop, wait_until
from picture import CENTRE, POINTS

OFF = ["S0 sync on=false ready=true busy=false", "S1 sync done"]
ON = ["S0 sync on=true ready=true busy=false", "S1 sync done"]
# Menu rows from the top: the toggle, the opacity row, Quit (separators are skipped).
TO_QUIT = ["Down", "Down", "Down"]
END_OF_LOG = "WILL_TERMINATE"


def darkest(rows):
    return min(min(pixel) for row in rows for pixel in row)


class CameraLossTest(CameraDesktopTest):
    def test_a_camera_vanishing_mid_stream_leaves_the_program_responsive_until_it_quits(self):
        for make in (PluginCamera, PipeWireCamera):
            with self.subTest(camera=make.__name__), make() as camera, \
                    self.launch(camera) as program:
                program.wait_for_launch()
                program.wait_for_overlay(viewable=True)
                self.wait_for_picture(0.12)

                camera.vanish()
                # No frozen picture stays on screen.
                wait_until(lambda: self.desktop.pixel(*CENTRE) == self.BENEATH,
                           "the camera's picture to go")
                syncs = program.sync_lines()
                for viewable in (False, True):
                    self.desktop.xdotool("key", "super+alt+g")
                    program.wait_for_overlay(viewable)
                wait_until(lambda: len(program.sync_lines()) >= len(syncs) + 4, "4 sync lines")
                self.assertEqual(program.sync_lines(), syncs + OFF + ON)
                self.assertEqual(self.desktop.pixel(*CENTRE), self.BENEATH)

                self.type_into_menu(program, TO_QUIT, "Return")
                self.assertEqual(program.wait_for_exit(), 0)
                self.assertEqual(program.lines()[-1], END_OF_LOG)
                self.assertEqual(program.lines().count(END_OF_LOG), 1)

    def shows_a_picture(self):
        """The camera's picture is on screen again, whichever colour matrix the returning camera
        and the program agreed on this time (the exact picture is the picture test's)."""
        return all(max(abs(a - b) for a, b in zip(self.desktop.pixel(*point), self.BENEATH)) > 8
                   for point in POINTS)

    def test_a_camera_plugged_in_again_is_taken_up_again_each_time(self):
        with PipeWireCamera() as camera, self.launch(camera) as program:
            program.wait_for_launch()
            self.wait_for_picture(0.12)
            for cycle in range(10):
                with self.subTest(cycle=cycle):
                    camera.vanish()
                    wait_until(lambda: self.desktop.pixel(*CENTRE) == self.BENEATH,
                               "the camera's picture to go")
                    camera.plug()
                    wait_until(self.shows_a_picture, "the camera's picture to return")
            # Busy detection follows the camera's newest node.
            launched = len(program.lines())
            other = camera.take()
            program.wait_for_line("KVO busy=true")
            program.wait_for_overlay(viewable=False)
            stop(other)
            program.wait_for_line("KVO busy=false", 2)
            program.wait_for_overlay(viewable=True)
            wait_until(self.shows_a_picture, "the camera's picture to return")
            self.assertEqual(program.lines()[launched:], [
                "KVO busy=true", "S0 sync on=false ready=true busy=true", "S1 sync done",
                "KVO busy=false", "S0 sync on=true ready=true busy=false", "S1 sync done"])

    def icon_pixels(self, program):
        icon = wait_until(program.tray_icon, "the tray icon")
        return self.desktop.pixels(icon.x, icon.y, icon.width, icon.height)

    def test_without_any_camera_the_tray_shows_the_warning_icon(self):
        with PluginCamera() as camera, self.launch(camera) as program:
            program.wait_for_line("B6 camera flow complete")
            wait_until(lambda: program.tray_icon() and darkest(self.icon_pixels(program)) < 64,
                       "the camera icon")
            camera_icon = self.icon_pixels(program)

        with PluginCamera(plugged=False) as no_camera, self.launch(no_camera) as program:
            program.wait_for_line("CAMERA_DENIED called")
            self.assertEqual(program.lines(), [
                "D4 starting camera flow",
                "C0a authorized -> buildCamera",
                "CAMERA_DENIED called",
            ])
            # Another picture than the camera's, and drawn: not an empty slot.
            wait_until(lambda: program.tray_icon() and self.icon_pixels(program) != camera_icon
                       and darkest(self.icon_pixels(program)) < 64, "the warning icon")
            self.assertIsNone(program.overlay())

    def test_a_pipeline_that_cannot_be_built_counts_as_a_refused_camera(self):
        # GStreamer's video converter is not installed: no picture could ever be shown.
        with PluginCamera() as camera:
            without_converter = without_plugin(camera, "libgstvideoconvertscale.so")
            with self.launch(camera, extra_env=without_converter) as program:
                program.wait_for_line("CAMERA_DENIED called")
                self.assertEqual(program.lines(), [
                    "D4 starting camera flow",
                    "C0a authorized -> buildCamera",
                    "B1 device=" + camera.name,
                    "CAMERA_DENIED called",
                ])
                self.assertIsNone(program.overlay())


if __name__ == "__main__":
    unittest.main()
