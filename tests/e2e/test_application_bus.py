"""The program reached as a desktop's launchers and the user's key bindings reach it: its
application interface on the session bus (org.freedesktop.Application, with the actions on
org.gtk.Actions), and the command's --toggle and --quit, which call it. On a desktop without a
tray, one notice tells the way in, and a tray that comes later still gets the icon."""

import ast
import functools
import subprocess
import unittest

from application_bus import (NotificationService, activate, activate_action, call,
                             on_the_bus)
from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, Desktop, wait_until
from desktop_case import DesktopTestCase
from expectations import close, overlay_pixel
from program import PROGRAM, Program, as_started_by_a_desktop, private_runtime_dir

BENEATH = (120, 60, 150)
CENTRE = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
ON = ["S0 sync on=true ready=true busy=false", "S1 sync done"]
OFF = ["S0 sync on=false ready=true busy=false", "S1 sync done"]
TOGGLE_COMMAND = "the command tavelin --toggle"
QUIT_COMMAND = "the command tavelin --quit"


def command(env, *arguments):
    """The program started again with `arguments`, as a launcher's action or a key binding
    would; the finished process."""
    return subprocess.run([PROGRAM] + list(arguments), env=env, capture_output=True, text=True,
                          timeout=60, preexec_fn=as_started_by_a_desktop)


class ApplicationBusTest(DesktopTestCase):
    DESKTOP = functools.partial(Desktop, BENEATH)
    SHARED_DESKTOP = False

    def start(self, tray="xembed", hot_key_held=False):
        """A desktop and the program running, shown and on the bus.
        `tray`: "xembed", "dbus" (with the notification service) or None (the notification
        service alone)."""
        self.desktop = self.start_desktop(tray=tray == "xembed")
        if hot_key_held:
            self.desktop.hold_hot_key()
        self.env = self.desktop.env
        if tray != "xembed":
            self.notifications = self.enterContext(NotificationService(self.env,
                                                                       tray=tray == "dbus"))
        self.program = Program(self.desktop)
        self.addCleanup(self.program.close)
        self.program.wait_for_launch()
        self.program.wait_for_overlay(viewable=True)
        wait_until(lambda: on_the_bus(self.env), "the program's name on the bus")

    def shows(self, opacity):
        return close(self.desktop.pixel(*CENTRE), overlay_pixel(*CENTRE, opacity, BENEATH))

    def assert_answered(self, result):
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_toggle_hides_and_shows_the_overlay_as_the_menu_does(self):
        self.start()
        expected = self.program.lines()
        for way, toggle in (("gdbus", lambda: activate_action(self.env, "toggle")),
                            ("command", lambda: command(self.env, "--toggle"))):
            with self.subTest(way=way):
                self.assert_answered(toggle())
                self.program.wait_for_overlay(viewable=False)
                wait_until(lambda: self.desktop.pixel(*CENTRE) == BENEATH, "the overlay to go")
                self.assert_answered(toggle())
                self.program.wait_for_overlay(viewable=True)
                wait_until(lambda: self.shows(0.12), "the overlay to return")
                expected += OFF + ON
                self.assertEqual(self.program.lines_once(len(expected)), expected)
        # The actions a launcher lists, described through the standard interface: enabled, and
        # taking no parameter.
        listed = call(self.env, "org.gtk.Actions.List").stdout
        self.assertEqual(sorted(ast.literal_eval(listed)[0]), ["quit", "toggle"])
        for name in ("toggle", "quit"):
            described = call(self.env, "org.gtk.Actions.Describe", name).stdout
            self.assertEqual(described.strip(), "((true, signature '', @av []),)")

    def test_quit_ends_the_program_as_the_menu_does(self):
        for way in ("gdbus", "command"):
            with self.subTest(way=way):
                self.start()
                result = (activate_action(self.env, "quit") if way == "gdbus" else
                          command(self.env, "--quit"))
                self.assert_answered(result)
                self.assertEqual(self.program.wait_for_exit(), 0)
                self.assertEqual(self.program.lines()[-1], "WILL_TERMINATE")
                self.doCleanups()

    def test_activate_tells_the_ways_in_once_each_time_and_changes_nothing(self):
        self.start(tray="dbus")
        launch = self.program.lines()
        self.assert_answered(activate(self.env))
        notices = self.notifications.notices_within(3)
        self.assertEqual(len(notices), 1, notices)
        for way in ("Super+Alt+G", "the tray menu", "the launcher's actions", TOGGLE_COMMAND,
                    QUIT_COMMAND):
            self.assertIn(way, notices[0])
        # Started again, as from a launcher: it leaves with one line, and the running one tells
        # the same once more.
        again = command(self.env)
        self.assertEqual(again.returncode, 0)
        self.assertEqual(len(again.stderr.splitlines()), 1, again.stderr)
        self.assertEqual(self.notifications.notices_within(3), notices)
        # What the interface refuses changes nothing either.
        for refused in (("nothing", "[]"), ("toggle", "[<1>]")):
            result = call(self.env, "org.freedesktop.Application.ActivateAction", *refused, "{}")
            self.assertNotEqual(result.returncode, 0, refused)
        self.assertEqual(self.program.lines(), launch)
        self.assertTrue(self.program.overlay().viewable)

    def test_without_a_tray_one_notice_tells_the_way_in_and_a_later_tray_gets_the_icon(self):
        for hot_key_held in (False, True):
            with self.subTest(hot_key_held=hot_key_held):
                self.start(tray=None, hot_key_held=hot_key_held)
                # The program gives a tray a few seconds to come up with the session.
                notices = self.notifications.notices_within(10)
                self.assertEqual(len(notices), 1, notices)
                self.assertIn("No tray", notices[0])
                self.assertIn(TOGGLE_COMMAND, notices[0])
                self.assertIn(QUIT_COMMAND, notices[0])
                self.assertEqual("Super+Alt+G" in notices[0], not hot_key_held)
                self.assertIsNone(self.program.tray_icon())
                self.desktop.start_tray()
                wait_until(self.program.tray_icon, "the tray icon")
                self.doCleanups()

    def test_with_none_running_toggle_starts_it_shown_and_quit_does_nothing(self):
        self.desktop = self.start_desktop()
        quit = command(self.desktop.env, "--quit")
        self.assertEqual(quit.returncode, 0)
        self.assertEqual(len(quit.stderr.splitlines()), 1, quit.stderr)
        program = Program(self.desktop, arguments=["--toggle"])
        self.addCleanup(program.close)
        program.wait_for_launch()
        program.wait_for_overlay(viewable=True)
        self.assertNotIn(OFF[0], program.lines())

    def test_without_a_session_bus_the_program_runs_and_the_commands_say_they_cannot_reach_it(self):
        self.desktop = self.start_desktop()
        # No bus address, and a runtime directory without the per-user bus.
        self.desktop.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.desktop.env["XDG_RUNTIME_DIR"] = private_runtime_dir(self)
        program = Program(self.desktop)
        self.addCleanup(program.close)
        program.wait_for_launch()
        program.wait_for_overlay(viewable=True)
        for arguments, status in (([], 0), (["--toggle"], 1), (["--quit"], 1)):
            with self.subTest(arguments=arguments):
                result = command(self.desktop.env, *arguments)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertTrue(program.overlay().viewable)
        self.assertIsNone(program.process.poll())

    def test_the_command_refuses_what_it_does_not_know(self):
        with Desktop(BENEATH) as desktop:
            for arguments in (["--hide"], ["--toggle", "--quit"], ["toggle"]):
                with self.subTest(arguments=arguments):
                    result = command(desktop.env, *arguments)
                    self.assertEqual(result.returncode, 2)
                    self.assertIn("usage:", result.stderr)


if __name__ == "__main__":
    unittest.main()
