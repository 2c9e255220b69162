"""The program takes the X11 path, saying nothing about it, where WAYLAND_DISPLAY names no
compositor or one without layer shell."""

import os
import subprocess
import tempfile
import unittest

from desktop import Desktop, die_with_parent, stop
from program import Program
from test_overlay import BENEATH, LAUNCH_LOG

BARE_COMPOSITOR = os.environ.get("TAVELIN_WL_BARE", "")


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
            for case, wayland_display in [("no compositor", os.path.join(scratch, "none")),
                                          ("no layer shell", socket)]:
                with self.subTest(case=case), \
                        Program(_DesktopWithWaylandDisplay(desktop, wayland_display)) as program:
                    program.wait_for_line("S1 sync done", 2)
                    program.wait_for_overlay(viewable=True)
                    self.assertEqual(program.lines(), LAUNCH_LOG)


if __name__ == "__main__":
    unittest.main()
