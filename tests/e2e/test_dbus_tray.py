"""On a D-Bus tray (StatusNotifierItem host), whose menus carry no widgets, the opacity is still
set from the menu, and the menu still toggles the overlay."""

import os
import re
import subprocess
import unittest

from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, Desktop, die_with_parent, stop, wait_until
from expectations import close, overlay_pixel
from program import Program

SNI_HOST = os.environ.get("TAVELIN_E2E_SNI_HOST", "")
BENEATH = (30, 120, 90)
CENTRE = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
MENU_ITEM = re.compile(r"\((\d+), \{[^{}]*'label': <'([^']*)'>")


class DBusTrayTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(BENEATH, tray=False).__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        self.bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"])
        self.desktop.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        self.host = self.start([SNI_HOST])
        self.assertEqual(self.host.stdout.readline().strip(), "ready")
        self.program = Program(self.desktop)
        self.addCleanup(self.program.close)
        self.item = self.host.stdout.readline().split()[1]
        self.program.wait_for_line("KVO busy=false")
        self.program.wait_for_overlay(viewable=True)

    def start(self, command):
        process = subprocess.Popen(command, env=self.desktop.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True,
                                   preexec_fn=die_with_parent)
        self.addCleanup(stop, process)
        return process

    def menu(self, *arguments):
        return subprocess.run(
            ["gdbus", "call", "--session", "--dest", self.item, "--object-path", "/MenuBar",
             "--method"] + list(arguments), env=self.desktop.env, check=True,
            capture_output=True, text=True, timeout=30).stdout

    def menu_items(self):
        """Label -> id of every item in the exported menu, submenus included."""
        layout = self.menu("com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")
        return {label: int(identifier) for identifier, label in MENU_ITEM.findall(layout)}

    def click(self, label):
        self.menu("com.canonical.dbusmenu.Event", "--", str(self.menu_items()[label]),
                  "clicked", "<0>", "0")

    def test_the_menu_offers_opacity_positions_and_the_toggle(self):
        items = self.menu_items()
        for label in ("Tavel: ON", "Opacity", "3", "12", "60", "Quit Tavelin"):
            self.assertIn(label, items)

        self.click("60")
        wait_until(lambda: close(self.desktop.pixel(*CENTRE),
                                 overlay_pixel(*CENTRE, 0.6, BENEATH)),
                   lambda: "the overlay at 0.6; centre shows %s" % (self.desktop.pixel(*CENTRE),))

        self.click("Tavel: ON")
        self.program.wait_for_overlay(viewable=False)
        self.program.wait_for_line("S0 sync on=false ready=true busy=false")
        wait_until(lambda: "Tavel: OFF" in self.menu_items(), "the toggle retitled")


if __name__ == "__main__":
    unittest.main()
