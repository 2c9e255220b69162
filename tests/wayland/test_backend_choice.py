"""The program takes the X11 path, saying nothing about it on standard error, where
WAYLAND_DISPLAY names no compositor or one without layer shell. Under such a compositor its X
server is the compositor's XWayland, which passes the hot key on only while an X11 window has the
focus: the tray tells so."""

import os
import subprocess
import tempfile
import unittest

from desktop import Desktop, die_with_parent, stop, wait_until
from program import Program
from test_overlay import BENEATH, LAUNCH_LOG

BARE_COMPOSITOR = os.environ.get("TAVELIN_WL_BARE", "")
X11_FOCUS_ONLY = ("On this Wayland desktop Super+Alt+G reaches Tavelin only while an X11 window "
                  "has the focus. The command tavelin --toggle works everywhere, and your "
                  "desktop's keyboard settings can bind it to a key.")


class _DesktopWithWaylandDisplay:
    def __init__(self, desktop, wayland_display):
        self._desktop = desktop
        self.env = dict(desktop.env, WAYLAND_DISPLAY=wayland_display)

    def __getattr__(self, name):
        return getattr(self._desktop, name)


class BackendChoiceTest(unittest.TestCase):
    def test_without_layer_shell_the_overlay_is_an_x11_window(self):
        with tempfile.TemporaryDirectory(prefix="tavelin-wl-") as scratch, \
                Desktop(BENEATH) as desktop:
            socket = os.path.join(scratch, "wayland-bare")
            bare = subprocess.Popen([BARE_COMPOSITOR, socket], stdout=subprocess.PIPE, text=True,
                                    stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
            self.addCleanup(stop, bare)
            self.assertEqual(bare.stdout.readline().strip(), "ready")
            for case, wayland_display, tooltip in [
                    ("no compositor", os.path.join(scratch, "none"), "Tavelin"),
                    ("no layer shell", socket, "Tavelin | " + X11_FOCUS_ONLY)]:
                with self.subTest(case=case), \
                        Program(_DesktopWithWaylandDisplay(desktop, wayland_display)) as program:
                    program.wait_for_line("S1 sync done", 2)
                    program.wait_for_overlay(viewable=True)
                    self.assertEqual(program.lines(), LAUNCH_LOG)
                    wait_until(lambda: program.tooltip() == tooltip,
                               lambda: "the tooltip %r, got %r" % (tooltip, program.tooltip()))


if __name__ == "__main__":
    unittest.main()
