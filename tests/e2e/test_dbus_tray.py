"""On a D-Bus tray (StatusNotifierItem host), whose menus carry no widgets, the opacity is still
set from the menu, in steps with their unit and the current one marked, and the menu still
toggles the overlay. A panel that has hung costs the program nothing but its tray."""

import contextlib
import functools
import subprocess
import unittest

from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, Desktop, wait_until
from desktop_case import DesktopTestCase
from expectations import close, overlay_pixel
from program import Program
from status_notifier import DBusTray

BENEATH = (30, 120, 90)
CENTRE = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
# Memory the program may keep after a flood of calls, beyond what it held before, in MB.
FLOOD_ALLOWANCE = 5.0
STEPS = ["3 %", "6 %", "9 %", "12 %", "20 %", "30 %", "40 %", "50 %", "60 %"]


class DBusTrayTest(DesktopTestCase):
    DESKTOP = functools.partial(Desktop, BENEATH, tray=False)
    SHARED_DESKTOP = False

    def setUp(self):
        self.desktop = self.start_desktop()
        self.tray = self.enterContext(DBusTray(self.desktop))
        self.tray.start_host()
        self.program = Program(self.desktop)
        self.addCleanup(self.program.close)
        self.tray.wait_for_item()
        self.program.wait_for_launch()
        self.program.wait_for_overlay(viewable=True)

    def marked_steps(self):
        items = self.tray.menu_items()
        return [label for label in items if label.endswith(" %") and items[label][1] == 1]

    def test_the_menu_offers_opacity_steps_and_the_toggle(self):
        items = self.tray.menu_items()
        for label in ["Tavel: ON", "Opacity", "Quit Tavelin"]:
            self.assertIn(label, items)
        self.assertEqual([label for label in items if label.endswith(" %")], STEPS)
        self.assertEqual(self.marked_steps(), ["12 %"])

        self.tray.click("60 %")
        wait_until(lambda: close(self.desktop.pixel(*CENTRE),
                                 overlay_pixel(*CENTRE, 0.6, BENEATH)),
                   lambda: "the overlay at 0.6; centre shows %s" % (self.desktop.pixel(*CENTRE),))
        wait_until(lambda: self.marked_steps() == ["60 %"], "the mark on 60 %")

        self.tray.click("Tavel: ON")
        self.program.wait_for_overlay(viewable=False)
        self.program.wait_for_line("S0 sync on=false ready=true busy=false")
        wait_until(lambda: "Tavel: OFF" in self.tray.menu_items(), "the toggle retitled")

    def test_menu_items_answer_for_each_property(self):
        toggle = self.tray.menu_items()["Tavel: ON"][0]
        self.assertEqual(self.tray.menu_property(toggle, "label"), "(<'Tavel: ON'>,)")
        # Left out of the layout at its default, but it has a value.
        self.assertEqual(self.tray.menu_property(toggle, "enabled"), "(<true>,)")
        for identifier, name in ((999999, "label"), (toggle, "no-such-property")):
            with self.subTest(identifier=identifier, name=name), \
                    self.assertRaises(subprocess.CalledProcessError) as refused:
                self.tray.menu_property(identifier, name)
            self.assertIn("InvalidArgs", refused.exception.stderr)

    def test_a_flood_of_calls_leaves_memory_where_it_was(self):
        # The first calls make what every later one reuses.
        self.tray.flood(2000)
        before = resident_megabytes(self.program.process.pid)
        self.assertEqual(self.tray.flood(20000), "replies 20000 errors 0")
        grown = resident_megabytes(self.program.process.pid) - before
        self.assertLess(grown, FLOOD_ALLOWANCE, "MB kept after 20,000 calls")


def resident_megabytes(pid):
    with open("/proc/%d/status" % pid, encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    raise AssertionError("no resident size for process %d" % pid)


class HungPanelTest(unittest.TestCase):
    def test_the_launch_and_the_hot_key_never_wait_for_a_hung_panel(self):
        with contextlib.ExitStack() as stack:
            # An XEmbed tray as well, so that a tray icon is there to be made.
            desktop = stack.enter_context(Desktop(BENEATH))
            tray = stack.enter_context(DBusTray(desktop))
            tray.start_host(hung=True)
            program = stack.enter_context(Program(desktop))
            # Every call the panel holds lasts D-Bus's 25 s timeout, longer than any wait here:
            # a launch or a press that waited for one would time out.
            program.wait_for_launch()
            program.wait_for_overlay(viewable=True)
            for viewable in (False, True, False):
                desktop.xdotool("key", "super+alt+g")
                program.wait_for_overlay(viewable=viewable)


if __name__ == "__main__":
    unittest.main()
