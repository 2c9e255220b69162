"""The global hot key as keyboards really behave: layouts and keymaps that change while the
program runs, presses faster than any hand, and a key held down until it repeats."""

import contextlib
import subprocess
import time
import unittest

from desktop import Desktop, wait_until
from program import Program

BENEATH = (60, 120, 200)
ON = ["S0 sync on=true ready=true busy=false", "S1 sync done"]
OFF = ["S0 sync on=false ready=true busy=false", "S1 sync done"]


class HotKeyTest(unittest.TestCase):
    def start(self, stack):
        """A desktop with the program running and shown; both end with `stack`."""
        self.desktop = stack.enter_context(Desktop(BENEATH))
        self.program = stack.enter_context(Program(self.desktop))
        self.program.wait_for_launch()
        self.program.wait_for_overlay(viewable=True)
        self.launch_syncs = len(self.program.sync_lines())

    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)

    def later_syncs(self):
        return self.program.sync_lines()[self.launch_syncs:]

    def wait_for_syncs(self, expected):
        wait_until(lambda: len(self.later_syncs()) >= len(expected),
                   lambda: "%d sync lines, got %d" % (len(expected), len(self.later_syncs())))
        self.assertEqual(self.later_syncs(), expected)

    def run_tool(self, *command):
        subprocess.run(list(command), env=self.desktop.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def other_program_can_take(self, key):
        try:
            self.desktop.hold_hot_key(key)
            return True
        except AssertionError:
            return False

    def test_the_hot_key_follows_the_keymap_and_frees_the_key_it_leaves(self):
        cases = [
            # Dvorak puts G where I was on the US layout.
            ("another layout", ["setxkbmap", "-layout", "us", "-variant", "dvorak"], "i"),
            # G moves to a spare keycode; its old key types H.
            ("G moved to another keycode", ["xmodmap", "-e", "keysym g = h H",
                                            "-e", "keycode 200 = g G"], "h"),
        ]
        for name, remap, old_key in cases:
            with self.subTest(name), contextlib.ExitStack() as stack:
                self.start(stack)
                self.run_tool(*remap)
                # Once another program can have Super+Alt with the old key, the program has
                # followed the change.
                wait_until(lambda: self.other_program_can_take(old_key),
                           "the old key to be free for other programs")
                self.desktop.xdotool("key", "super+alt+g")
                self.program.wait_for_overlay(viewable=False)
                self.desktop.xdotool("key", "super+alt+g")
                self.program.wait_for_overlay(viewable=True)
                self.wait_for_syncs(OFF + ON)

    def test_with_num_lock_on_the_hot_key_works_after_num_lock_moves_to_another_modifier(self):
        self.start(self.stack)
        self.run_tool("xmodmap", "-e", "clear mod2", "-e", "add mod3 = Num_Lock")
        self.desktop.set_num_lock(True)

        def toggled():
            # Nothing tells when the program has followed the change; a press before then goes
            # to the window beneath, so press until one toggles.
            self.desktop.xdotool("key", "super+alt+g")
            try:
                return wait_until(self.later_syncs, "a toggle", timeout=1.0)
            except AssertionError:
                return False

        wait_until(toggled, "a press with Num Lock on to toggle")
        self.program.wait_for_overlay(viewable=False)
        self.desktop.xdotool("key", "super+alt+g")
        self.program.wait_for_overlay(viewable=True)
        self.wait_for_syncs(OFF + ON)

    def test_every_press_of_a_zero_delay_burst_toggles(self):
        self.start(self.stack)
        presses = 200
        self.desktop.xdotool("key", "--delay", "0", *["super+alt+g"] * presses)
        self.wait_for_syncs((OFF + ON) * (presses // 2))

    def test_a_held_key_toggles_once_however_long_it_repeats(self):
        self.start(self.stack)
        self.desktop.xdotool("keydown", "super+alt+g")
        # Long enough for the server to start repeating the key.
        time.sleep(1.5)
        self.desktop.xdotool("keyup", "super+alt+g")
        # A later press shows that everything before it has been handled.
        self.desktop.xdotool("key", "super+alt+g")
        self.wait_for_syncs(OFF + ON)


if __name__ == "__main__":
    unittest.main()
