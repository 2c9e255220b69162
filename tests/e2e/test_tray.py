"""The tray as users meet it: a panel that starts after the program or restarts, a hot key that
another program holds, a desktop without a compositor, and an icon that reads on dark and light
panels."""

import functools
import subprocess
import time
import unittest

from desktop import Desktop, wait_until
from desktop_case import DesktopTestCase
from program import Program, only_system_lines
from status_notifier import DBusTray

BENEATH = (40, 90, 140)
ON = ["S0 sync on=true ready=true busy=false", "S1 sync done"]
OFF = ["S0 sync on=false ready=true busy=false", "S1 sync done"]
TOGGLE = ["Down", "Return"]
NORMAL = "Tavelin"
DENIED = "Tavelin: camera denied"
WAITING = "Tavelin: the overlay waits for a compositing manager"
HOT_KEY_TAKEN = ("Super+Alt+G is held by another program. The tray menu still turns the overlay "
                 "on and off, and so does the command tavelin --toggle, which your desktop's "
                 "keyboard settings can bind to a key.")
DARK_PANEL = 0x1f1f1f
LIGHT_PANEL = 0xdcdad5


def luminance(rgb):
    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def launched(test, desktop, camera_access="granted"):
    """The program, started and through its launch; closed when the test ends."""
    program = Program(desktop, camera_access)
    test.addCleanup(program.close)
    if camera_access == "denied":
        program.wait_for_line("CAMERA_DENIED called")
    else:
        program.wait_for_launch()
    return program


class LateTrayTest(DesktopTestCase):
    """The program starts first, as it may at login; the tray comes later, goes and comes back."""

    DESKTOP = functools.partial(Desktop, BENEATH, tray=False)
    SHARED_DESKTOP = False

    def setUp(self):
        self.desktop = self.start_desktop()

    def test_an_xembed_tray_gets_the_icon_and_its_menu_whenever_it_starts(self):
        program = launched(self, self.desktop)
        program.wait_for_overlay(viewable=True)
        launch_lines = program.lines()
        self.assertIsNone(program.tray_icon())
        expected = []
        for start, toggle in enumerate((OFF, ON)):
            with self.subTest(tray_start=start):
                self.desktop.start_tray()
                started = time.monotonic()
                wait_until(program.tray_icon, "the tray icon")
                print("icon %.2f s after the tray took its selection" % (time.monotonic() - started))
                program.choose_in_menu(*TOGGLE)
                program.wait_for_overlay(viewable=toggle is ON)
                expected += toggle
                wait_until(lambda: program.sync_lines()[-len(expected):] == expected,
                           "the menu's toggle")
                self.desktop.stop_tray()
                wait_until(lambda: program.tray_icon() is None, "the icon to go with the tray")
        # Nothing of the tray's comings and goings reaches the log.
        expected = launch_lines + OFF + ON
        self.assertEqual(program.lines_once(len(expected)), expected)

    def test_a_dbus_tray_gets_the_item_and_its_menu_whenever_it_starts(self):
        tray = self.enterContext(DBusTray(self.desktop))
        program = launched(self, self.desktop)
        program.wait_for_overlay(viewable=True)
        launch_lines = program.lines()
        for start, (title, toggle) in enumerate((("Tavel: ON", OFF), ("Tavel: OFF", ON))):
            with self.subTest(host_start=start):
                tray.start_host()
                started = time.monotonic()
                tray.wait_for_item()
                print("item %.2f s after the host started" % (time.monotonic() - started))
                self.assertIn("Opacity", tray.menu_items())
                tray.click(title)
                program.wait_for_overlay(viewable=toggle is ON)
                tray.stop_host()
        expected = launch_lines + OFF + ON
        self.assertEqual(program.lines_once(len(expected)), expected)


class TrayStateTest(DesktopTestCase):
    """Each situation has one look and one tooltip, whatever the kind of tray."""

    DESKTOP = functools.partial(Desktop, BENEATH)
    SHARED_DESKTOP = False

    def test_a_hot_key_held_by_another_program_is_told_in_the_tray_alone(self):
        for kind in ("xembed", "dbus"):
            with self.subTest(tray=kind), Desktop(BENEATH, tray=kind == "xembed") as desktop:
                desktop.hold_hot_key()
                if kind == "dbus":
                    tray = self.enterContext(DBusTray(desktop))
                    tray.start_host()
                program = launched(self, desktop)
                wait_until(lambda: program.tooltip() == NORMAL + " | " + HOT_KEY_TAKEN,
                           lambda: "the tooltip to tell the taken key, got %r" % program.tooltip())
                if kind == "xembed":
                    notices = wait_until(program.notices, "a notice")
                    program.choose_in_menu(*TOGGLE)
                    self.assertEqual(set(program.notices()) | set(notices), set(notices))
                else:
                    tray.wait_for_item()
                    self.assertIn(HOT_KEY_TAKEN.replace(" | ", "\\n"),
                                  tray.item_property("ToolTip"))
                    # Once, whatever else happens: here the host comes back.
                    tray.click("Tavel: ON")
                    self.assertEqual(tray.notices_within(1), [HOT_KEY_TAKEN])
                    tray.stop_host()
                    tray.start_host()
                    tray.wait_for_item()
                    self.assertEqual(tray.notices_within(1), [])
                program.wait_for_overlay(viewable=False)
                program.wait_for_line(OFF[0])
                only_system_lines(self, program.lines())
                program.close()

    def test_without_a_compositor_both_kinds_of_tray_show_the_same_state(self):
        desktop = self.start_desktop(compositor=False)
        xembed = launched(self, desktop)
        wait_until(lambda: xembed.tooltip() == WAITING,
                   lambda: "the XEmbed tooltip, got %r" % xembed.tooltip())
        waiting_icon = self.icon_pixels(desktop, xembed)
        desktop.start_compositor()
        wait_until(lambda: xembed.tooltip() == NORMAL, "the tooltip once a compositor runs")
        self.assertEqual(self.icon_pixels(desktop, xembed), waiting_icon, "one look")
        xembed.close()
        desktop.stop_compositor()
        desktop.stop_tray()

        tray = self.enterContext(DBusTray(desktop))
        tray.start_host()
        dbus = launched(self, desktop)
        tray.wait_for_item()
        wait_until(lambda: dbus.tooltip() == WAITING,
                   lambda: "the D-Bus tooltip, got %r" % dbus.tooltip())
        self.assertIn("'%s'" % WAITING, tray.item_property("ToolTip"))
        self.assertIn("camera-web-symbolic", tray.item_property("IconName"))
        self.assertIn("Active", tray.item_property("Status"))

    def test_a_compositor_that_owns_the_screen_but_never_draws_is_told_after_a_while(self):
        desktop = self.start_desktop(compositor=False)
        desktop.hold_compositor_selection()
        program = launched(self, desktop)
        wait_until(lambda: program.tooltip() == WAITING,
                   lambda: "the tooltip to tell, got %r" % program.tooltip())
        wait_until(program.notices, "the notice")
        self.assertFalse(program.overlay().viewable)

    def test_a_denied_camera_has_its_own_look_and_tooltip_on_both_kinds_of_tray(self):
        desktop = self.start_desktop()
        program = launched(self, desktop, camera_access="denied")
        wait_until(lambda: program.tooltip() == DENIED,
                   lambda: "the tooltip of the denied camera, got %r" % program.tooltip())
        program.close()
        desktop.stop_tray()
        tray = self.enterContext(DBusTray(desktop))
        tray.start_host()
        program = launched(self, desktop, camera_access="denied")
        tray.wait_for_item()
        wait_until(lambda: "camera-disabled-symbolic" in tray.item_property("IconName"),
                   "the denied icon's name")
        self.assertIn("'%s'" % DENIED, tray.item_property("ToolTip"))

    @staticmethod
    def icon_pixels(desktop, program):
        icon = wait_until(program.tray_icon, "the tray icon")
        time.sleep(0.5)
        return desktop.pixels(icon.x, icon.y, icon.width, icon.height)


class TrayContrastTest(DesktopTestCase):
    """The icon on a dark and on a light panel: some of its pixels stand out from the panel by at
    least 3:1, the camera's and the denied camera's alike, with and without colours announced by
    the tray."""

    DESKTOP = functools.partial(Desktop, BENEATH)
    SHARED_DESKTOP = False

    def icon(self, desktop, program):
        icon = wait_until(program.tray_icon, "the tray icon")
        rows = desktop.pixels(icon.x, icon.y, icon.width, icon.height)
        pixels = [pixel for row in rows for pixel in row]
        # The panel shows through in the corners of the icon's square, which the glyph leaves.
        return rows[0][0], pixels

    def badge(self, desktop, program):
        return [(r, g, b) for r, g, b in self.icon(desktop, program)[1]
                if r > 180 and g < 110 and b < 110]

    def best_contrast(self, desktop, program):
        panel, pixels = self.icon(desktop, program)
        return max(contrast(pixel, panel) for pixel in pixels)

    def wait_for_contrast(self, desktop, program, what):
        def drawn():
            best = self.best_contrast(desktop, program)
            return best if best >= 3 else None
        best = wait_until(drawn, lambda: "%s to reach 3:1, best %.2f:1" % (
            what, self.best_contrast(desktop, program)))
        print("%s: %.1f:1" % (what, best))
        return best

    def test_the_icon_reads_on_dark_and_light_panels(self):
        for name, colour in (("dark", DARK_PANEL), ("light", LIGHT_PANEL)):
            for access in ("granted", "denied"):
                with self.subTest(panel=name, camera=access), \
                        Desktop(BENEATH, tray=False) as desktop:
                    desktop.start_tray(colour)
                    program = launched(self, desktop, camera_access=access)
                    # The denied camera's badge has a colour of its own: a strong red.
                    if access == "denied":
                        wait_until(lambda: self.badge(desktop, program), "the red badge")
                    self.wait_for_contrast(desktop, program, "%s camera on the %s panel" % (
                        access, name))
                    self.assertEqual(bool(self.badge(desktop, program)), access == "denied")
                    program.close()

    def test_the_icon_follows_the_colours_the_tray_announces_while_it_runs(self):
        desktop = self.start_desktop(tray=False)
        desktop.start_tray(DARK_PANEL)
        program = launched(self, desktop)
        self.wait_for_contrast(desktop, program, "unannounced colours")
        for foreground in ((255, 200, 0), (0, 180, 255)):
            with self.subTest(foreground=foreground):
                self.announce(desktop, foreground)
                wait_until(lambda: foreground in self.icon(desktop, program)[1],
                           "the icon drawn in %s" % (foreground,))
                self.wait_for_contrast(desktop, program, "announced %s" % (foreground,))

    @staticmethod
    def announce(desktop, foreground):
        """Sets the tray's _NET_SYSTEM_TRAY_COLORS, as a panel does when its theme changes:
        foreground, error, warning and success, 16 bits a channel."""
        values = [channel * 257 for channel in foreground] * 4
        subprocess.run(["xprop", "-id", str(desktop.tray_manager()), "-f",
                        "_NET_SYSTEM_TRAY_COLORS", "32c", "-set", "_NET_SYSTEM_TRAY_COLORS",
                        ",".join(str(value) for value in values)],
                       env=desktop.env, check=True, timeout=30)


if __name__ == "__main__":
    unittest.main()
