"""Another application using the camera hides the overlay; it returns when the camera is free."""

import unittest

from camera_desktop import CameraDesktopTest
from cameras import PipeWireCamera, PluginCamera
from desktop import stop, wait_until
from picture import CENTRE

TAKEN = ["KVO busy=true", "S0 sync on=false ready=true busy=true", "S1 sync done"]
FREED = ["KVO busy=false", "S0 sync on=true ready=true busy=false", "S1 sync done"]
# Menu rows from the top: the toggle, the opacity row, Quit (separators are skipped).
OPACITY_TO_MAXIMUM = ["Down", "Down", "End"]


class CameraBusyTest(CameraDesktopTest):
    def test_the_overlay_hides_while_another_application_streams_and_returns_at_the_new_opacity(
            self):
        for make in (PluginCamera, PipeWireCamera):
            with self.subTest(camera=make.__name__), make() as camera, \
                    self.launch(camera) as program:
                program.wait_for_launch()
                program.wait_for_overlay(viewable=True)
                self.wait_for_picture(0.12)
                launched = len(program.lines())

                other = camera.take()
                program.wait_for_line(TAKEN[0])
                program.wait_for_overlay(viewable=False)
                wait_until(lambda: self.desktop.pixel(*CENTRE) == self.BENEATH,
                           "the overlay to leave the screen")
                # The user moves the slider while the overlay is hidden: it stays hidden, and
                # comes back at the opacity chosen meanwhile.
                self.type_into_menu(program, OPACITY_TO_MAXIMUM, "Escape")
                wait_until(lambda: program.menu() is None, "the menu to close")
                self.assertFalse(program.overlay().viewable)
                self.assertEqual(self.desktop.pixel(*CENTRE), self.BENEATH)

                stop(other)
                program.wait_for_line(FREED[0], 2)
                program.wait_for_overlay(viewable=True)
                self.wait_for_picture(0.6)
                self.assertEqual(program.lines_once(launched + len(TAKEN + FREED))[launched:],
                                 TAKEN + FREED)


    def test_another_application_keeps_the_camera_until_it_quits_twenty_times_in_a_row(self):
        with PipeWireCamera() as camera, self.launch(camera) as program:
            program.wait_for_launch()
            picture = wait_until(self.camera_picture, "the camera's picture")
            for round in range(20):
                with self.subTest(round=round):
                    launched = len(program.lines())
                    other = camera.take()
                    try:
                        program.wait_for_overlay(viewable=False)
                        # It gets the camera's frames, and nothing takes the camera back
                        # meanwhile.
                        camera.wait_for_frames(other)
                        self.assertEqual(program.lines_once(launched + len(TAKEN))[launched:],
                                         TAKEN)
                        self.assertFalse(program.overlay().viewable)
                    finally:
                        stop(other)
                    program.wait_for_line(FREED[0], round + 2)
                    program.wait_for_overlay(viewable=True)
                    wait_until(lambda: self.camera_picture() == picture, "the camera's picture")
                    self.assertEqual(
                        program.lines_once(launched + len(TAKEN + FREED))[launched:],
                        TAKEN + FREED)

    def camera_picture(self):
        """What the overlay shows at the centre, once it shows something."""
        shown = self.desktop.pixel(*CENTRE)
        return shown if shown != self.BENEATH else None


if __name__ == "__main__":
    unittest.main()
