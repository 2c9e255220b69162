"""The hot key through the desktop's global-shortcuts portal: the real portal frontend on a
private bus, a fake desktop backend behind it, and a probe program whose only hot keys are the
ones it registers with the event manager."""

import os
import queue
import subprocess
import threading
import unittest

from portal_rig import PortalRig, die_with_parent, wait_until

PROBE = os.environ.get("TAVELIN_PORTAL_PROBE", "")
# Command+Option+G, the program's hot key, and Command+G as a second one the tests use to know
# that everything sent before it has arrived.
HOT_KEY = "5:0x900:1"
MARKER = "5:0x100:2"
HOT_KEY_TRIGGER = "LOGO+ALT+g"
MARKER_TRIGGER = "LOGO+g"
REGISTERED = "registered %d 0"
NOT_REGISTERED = "registered %d -9878"
# The tray's tooltip and notice say that the desktop did not grant the hot key; told once.
TOLD = "tray: not granted"


class Probe:
    def __init__(self, env, *hot_keys):
        self.process = subprocess.Popen([PROBE] + list(hot_keys), env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, preexec_fn=die_with_parent)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def line(self, timeout=15.0):
        line = self.line_if_any(timeout)
        if line is None:
            raise AssertionError("the probe reported nothing")
        return line

    def line_if_any(self, timeout):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def close(self):
        """Stops the probe and returns what it wrote on standard error."""
        self.process.terminate()
        self.process.wait(timeout=10)
        self.reader.join()
        self.process.stdout.close()
        with self.process.stderr:
            return self.process.stderr.read()


class GlobalShortcutsTest(unittest.TestCase):
    def start(self, rig, env=None):
        probe = Probe(rig.env if env is None else env, HOT_KEY, MARKER)
        self.addCleanup(lambda: self.assertEqual(probe.close(), ""))
        return probe

    def portal(self, **options):
        return self.enterContext(PortalRig(**options))

    def sessions_by_trigger(self, rig):
        bindings = wait_until(lambda: len(rig.bindings()) == 2 and rig.bindings(),
                              "both shortcuts to be bound")
        return {trigger: session for session, _, _, trigger, _ in bindings}

    def wait_until_pressable(self, rig, probe, session, hot_key_id):
        """Presses until one counts: a press before the user's answer has reached the program
        is rightly ignored."""
        expected = "pressed %d main-thread" % hot_key_id
        wait_until(lambda: rig.activate(session, "toggle") or probe.line_if_any(0.1) == expected,
                   "the shortcut to work")
        # Presses still in flight from the loop.
        while probe.line_if_any(0.5) is not None:
            pass

    def test_without_the_portal_there_is_no_hot_key(self):
        # With a bus, the portal is asked without waiting: the hot keys count as registered
        # until its answer comes.
        asked = [REGISTERED % 1, REGISTERED % 2, TOLD]
        cases = [
            ("no session bus", dict(frontend=False, shortcuts=False), False,
             [TOLD, NOT_REGISTERED % 1, NOT_REGISTERED % 2]),
            ("a bus without the portal", dict(frontend=False, shortcuts=False), True, asked),
            ("a portal without global shortcuts", dict(frontend=True, shortcuts=False), True,
             asked),
        ]
        for name, options, bus, expected in cases:
            with self.subTest(name):
                rig = self.portal(**options)
                env = dict(rig.env)
                if not bus:
                    del env["DBUS_SESSION_BUS_ADDRESS"]
                    env.pop("DISPLAY", None)
                probe = self.start(rig, env)
                self.assertEqual([probe.line() for _ in expected], expected)

    def test_each_activation_is_one_press_on_the_main_thread(self):
        rig = self.portal()
        probe = self.start(rig)
        self.assertEqual([probe.line(), probe.line()], [REGISTERED % 1, REGISTERED % 2])
        sessions = self.sessions_by_trigger(rig)
        self.assertIn((sessions[HOT_KEY_TRIGGER], "toggle", "Show or hide the overlay",
                       HOT_KEY_TRIGGER, 0), rig.bindings())
        hot_key = sessions[HOT_KEY_TRIGGER]
        self.wait_until_pressable(rig, probe, hot_key, 1)
        self.wait_until_pressable(rig, probe, sessions[MARKER_TRIGGER], 2)
        for shortcut in ("toggle", "toggle", "another", "toggle"):
            rig.activate(hot_key, shortcut)
        rig.activate(sessions[MARKER_TRIGGER], "toggle")
        self.assertEqual([probe.line() for _ in range(4)],
                         ["pressed 1 main-thread"] * 3 + ["pressed 2 main-thread"])

    def test_a_declined_shortcut_leaves_the_program_without_the_hot_key(self):
        rig = self.portal()
        rig.set_answer(HOT_KEY_TRIGGER, 1)
        probe = self.start(rig)
        sessions = self.sessions_by_trigger(rig)
        declined = sessions[HOT_KEY_TRIGGER]
        self.assertEqual([probe.line(), probe.line()], [REGISTERED % 1, REGISTERED % 2])
        wait_until(lambda: declined in rig.closed_sessions(), "the declined session to close")
        self.assertEqual(probe.line(), TOLD)
        self.wait_until_pressable(rig, probe, sessions[MARKER_TRIGGER], 2)
        rig.activate(declined, "toggle")
        rig.activate(sessions[MARKER_TRIGGER], "toggle")
        self.assertEqual(probe.line(), "pressed 2 main-thread")

    def test_a_portal_that_dies_takes_the_shortcut_along_until_it_is_back(self):
        """Back again, the session and the binding are made anew and the hot key works; gone for
        good, the program is told within the time the portal is given to return."""
        for comes_back in (True, False):
            with self.subTest(comes_back=comes_back):
                rig = self.portal()
                probe = self.start(rig)
                self.assertEqual([probe.line(), probe.line()], [REGISTERED % 1, REGISTERED % 2])
                self.sessions_by_trigger(rig)
                rig.stop_frontend()
                if comes_back:
                    rig.start_frontend()
                    bindings = wait_until(lambda: len(rig.bindings()) == 4 and rig.bindings(),
                                          "both shortcuts to be bound again")
                    renewed = {trigger: session for session, _, _, trigger, _ in bindings[2:]}
                    self.wait_until_pressable(rig, probe, renewed[HOT_KEY_TRIGGER], 1)
                    self.assertIsNone(probe.line_if_any(0.5))
                else:
                    self.assertEqual(probe.line(timeout=30), TOLD)


if __name__ == "__main__":
    unittest.main()
