"""The real program on a virtual desktop, with a virtual camera as its default camera."""

import functools

from desktop import Desktop, wait_until
from desktop_case import DesktopTestCase
from picture import Frame, mismatches
from program import Program


class _DesktopWithCamera:
    """The desktop as the program sees it: the same display and windows, and the camera's
    environment, so that the program finds the virtual camera and no other."""

    def __init__(self, desktop, camera):
        self._desktop = desktop
        self.env = camera.program_env(desktop.env)

    def __getattr__(self, name):
        return getattr(self._desktop, name)


def launch(desktop, camera, **options):
    return Program(_DesktopWithCamera(desktop, camera), **options)


class CameraDesktopTest(DesktopTestCase):
    """One desktop for the whole class, whose window beneath has the colour BENEATH; each test
    brings its own cameras and programs."""

    BENEATH = (40, 80, 144)
    DESKTOP = functools.partial(Desktop, BENEATH)

    @classmethod
    def setUpClass(cls):
        cls.frame = Frame()
        super().setUpClass()

    def launch(self, camera, **options):
        return launch(self.desktop, camera, **options)

    def wait_for_picture(self, opacity, frame=None):
        """Waits for `frame` (the class's SMPTE frame when not given) on screen at `opacity`."""
        frame = frame or self.frame
        wait_until(lambda: not mismatches(self.desktop, frame, opacity, self.BENEATH),
                   lambda: "the camera's picture at %.2f; (point, shown, expected): %s" %
                   (opacity, mismatches(self.desktop, frame, opacity, self.BENEATH)))

    def type_into_menu(self, program, keys, last):
        """Opens the tray menu and types `keys`, each of which changes what the menu shows (a
        row lights up, the slider moves), each once the menu has shown the one before, so that
        none arrives before the menu holds the keyboard; then `last`."""
        menu = program.open_menu()

        def shown():
            return self.desktop.query("pixels", *(str(value) for value in
                                                  (menu.x, menu.y, menu.width, menu.height)))

        for key in keys:
            before = shown()
            self.desktop.xdotool("key", key)
            wait_until(lambda: shown() != before, "the menu to take " + key)
        self.desktop.xdotool("key", last)
