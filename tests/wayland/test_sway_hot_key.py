"""The hot key on a Wayland desktop: the real program on headless sway binds Super+Alt+G through
the desktop's global-shortcuts portal (the real portal frontend on sway's session bus, with a
fake desktop backend), and each activation toggles the overlay. Where the portal offers no global
shortcuts, the program runs without a hot key."""

import contextlib
import time
import unittest

from camera_desktop import launch
from cameras import PluginCamera
from desktop import wait_until
from desktop_case import DesktopTestCase
from portal_rig import PortalRig
from sway_desktop import SCREEN_HEIGHT, SCREEN_WIDTH, SwayDesktop
from launch_logs import launch_log

ON = ["S0 sync on=true ready=true busy=false", "S1 sync done"]
OFF = ["S0 sync on=false ready=true busy=false", "S1 sync done"]
TRIGGER = "LOGO+ALT+g"
CENTRE = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
# Evdev key codes of the virtual keyboard.
LEFT_META, LEFT_ALT, G = 125, 56, 34


class SwayHotKeyTest(DesktopTestCase):
    DESKTOP = SwayDesktop

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop.park_pointer()
        cls.empty = cls.desktop.screenshot().pixel(*CENTRE)

    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)

    def start(self, **portal):
        """The portal on sway's bus, then the program with a camera, its overlay shown."""
        rig = self.stack.enter_context(
            PortalRig(bus=self.desktop.env["DBUS_SESSION_BUS_ADDRESS"], env=self.desktop.env,
                      **portal))
        camera = self.stack.enter_context(PluginCamera())
        program = self.stack.enter_context(launch(self.desktop, camera))
        program.wait_for_line("S1 sync done", 2)
        wait_until(lambda: self.overlay_shown(), "the overlay")
        return rig, camera, program

    def overlay_shown(self):
        return self.desktop.screenshot().pixel(*CENTRE) != self.empty

    def test_each_activation_of_the_portal_shortcut_toggles_the_overlay(self):
        rig, camera, program = self.start()
        session = wait_until(
            lambda: next((binding[0] for binding in rig.bindings()
                          if binding[1:] == ("toggle", "Show or hide the overlay", TRIGGER, 0)),
                         None),
            lambda: "the program to bind its shortcut; bindings: %r" % rig.bindings())
        launched = len(program.lines())

        def counted():
            # An activation before the user's answer reaches the program is rightly ignored.
            rig.activate(session, "toggle")
            try:
                return wait_until(lambda: len(program.lines()) > launched, "a toggle",
                                  timeout=1.0)
            except AssertionError:
                return False

        wait_until(counted, "an activation to toggle the overlay")
        program.wait_for_line(OFF[1])
        wait_until(lambda: not self.overlay_shown(), "the overlay to go")
        rig.activate(session, "toggle")
        program.wait_for_line(ON[1], 3)
        wait_until(self.overlay_shown, "the overlay to return")
        self.assertEqual(program.lines(), launch_log(camera.name) + OFF + ON)

    def test_without_global_shortcuts_the_program_runs_without_a_hot_key(self):
        _, camera, program = self.start(shortcuts=False)
        self.desktop.press_keys(LEFT_META, LEFT_ALT, G)
        # Nothing is bound, so there is nothing to wait for; a moment for a wrong toggle to show.
        time.sleep(1)
        self.assertTrue(self.overlay_shown())
        self.assertEqual(program.lines(), launch_log(camera.name))


if __name__ == "__main__":
    unittest.main()
