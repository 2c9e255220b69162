"""A compositing manager that starts after the program, stops, is killed and comes back: the
overlay appears only once the compositor draws, leaves as it goes, and the screen is never
black. Full-screen grabs are taken throughout each change."""

import os
import signal
import subprocess
import sys
import unittest

from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, Desktop, die_with_parent, stop, wait_until
from expectations import close, overlay_pixel
from program import Program

GRABS_TOOL = os.environ.get("TAVELIN_E2E_GRABS", "")
BENEATH = (40, 80, 144)
CENTRE = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
MOSTLY_DARK = 0.5
CYCLES = 20


class Grabs:
    """Full-screen grabs for `ms` milliseconds from now: the share of nearly black pixels in
    each."""

    def __init__(self, desktop, ms):
        self.process = subprocess.Popen([GRABS_TOOL, str(ms)], env=desktop.env,
                                        stdout=subprocess.PIPE, text=True,
                                        preexec_fn=die_with_parent)
        if self.process.stdout.readline().strip() != "ready":
            raise AssertionError("the grab tool did not start")

    def dark_shares(self):
        output, _ = self.process.communicate(timeout=60)
        shares = [float(line.split()[1]) for line in output.splitlines() if line]
        if not shares:
            raise AssertionError("no grabs were taken")
        return shares


class CompositorTransitionTest(unittest.TestCase):
    def test_the_screen_is_never_black_as_the_compositor_comes_and_goes(self):
        with Desktop(BENEATH, compositor=False) as desktop, Program(desktop) as program:
            program.wait_for_launch()
            self.assertFalse(program.overlay().viewable)
            darkest = 0.0
            for cycle in range(CYCLES):
                grabs = Grabs(desktop, 1000)
                desktop.start_compositor()
                program.wait_for_overlay(viewable=True)
                wait_until(lambda: close(desktop.pixel(*CENTRE),
                                         overlay_pixel(*CENTRE, 0.12, BENEATH)),
                           lambda: "the picture with the compositor (cycle %d); the centre shows "
                           "%s" % (cycle, desktop.pixel(*CENTRE)))
                shares = grabs.dark_shares()
                darkest = max(darkest, max(shares))
                self.assertLess(max(shares), MOSTLY_DARK,
                                "a dark screen as the compositor started (cycle %d)" % cycle)

                how = signal.SIGKILL if cycle % 2 else signal.SIGTERM
                grabs = Grabs(desktop, 400)
                stop(desktop.compositor, how)
                desktop.compositor = None
                wait_until(lambda: not desktop.compositor_running(), "the compositor to go")
                program.wait_for_overlay(viewable=False)
                shares = grabs.dark_shares()
                darkest = max(darkest, max(shares))
                self.assertLess(max(shares), MOSTLY_DARK,
                                "a dark screen as the compositor stopped (cycle %d, %s)" %
                                (cycle, how.name))
                self.assertEqual(desktop.pixel(*CENTRE), BENEATH)
            print("\ndarkest grab through %d compositor starts and stops: %.4f of the screen "
                  "nearly black" % (CYCLES, darkest), file=sys.stderr)
            self.assertNotIn("KVO busy=true", program.lines())


if __name__ == "__main__":
    unittest.main()
