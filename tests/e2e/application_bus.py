"""The ways a desktop reaches the program over the session bus: gdbus calls to its application
interface, as a key binding would make them, and a notification service that reports what the
program tells the user."""

import os
import queue
import subprocess
import threading
import time

from desktop import die_with_parent, stop

SNI_HOST = os.environ.get("TAVELIN_E2E_SNI_HOST", "")
APP_ID = "org.tavelin.Tavelin"
APP_PATH = "/org/tavelin/Tavelin"


def call(env, interface_method, *arguments):
    """Calls the program's method on the bus of `env`; the finished gdbus."""
    return subprocess.run(
        ["gdbus", "call", "--session", "--dest", APP_ID, "--object-path", APP_PATH,
         "--method", interface_method] + list(arguments),
        env=env, capture_output=True, text=True, timeout=30)


def activate_action(env, name):
    return call(env, "org.freedesktop.Application.ActivateAction", name, "[]", "{}")


def activate(env):
    return call(env, "org.freedesktop.Application.Activate", "{}")


def on_the_bus(env):
    """Whether the program owns its name on the bus of `env`."""
    result = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
         "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", APP_ID],
        env=env, capture_output=True, text=True, timeout=30)
    return result.stdout.strip() == "(true,)"



class NotificationService:
    """The desktop's notification service on the bus of `env`; with `tray`, a D-Bus tray host
    beside it. Use as a context manager."""

    def __init__(self, env, tray=False):
        self.env = env
        self.tray = tray
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen(
            [SNI_HOST] + ([] if self.tray else ["notifications"]), env=self.env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            preexec_fn=die_with_parent)
        # Read by a thread of its own, so no line waits unseen in a buffer.
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, args=(self.process.stdout, self.lines),
                                       daemon=True)
        self.reader.start()
        if self._line(15) != "ready":
            self.__exit__(None, None, None)
            raise AssertionError("the notification service did not start")
        return self

    def __exit__(self, *exc):
        stop(self.process)
        self.reader.join(timeout=10)
        self.process.stdout.close()

    @staticmethod
    def _read(stream, lines):
        for line in stream:
            lines.put(line.rstrip("\n"))

    def _line(self, timeout):
        try:
            return self.lines.get(timeout=max(0, timeout))
        except queue.Empty:
            return None

    def notices_within(self, timeout):
        """The notices shown since the last call, waiting `timeout` seconds for them."""
        deadline = time.monotonic() + timeout
        notices = []
        while True:
            line = self._line(deadline - time.monotonic())
            if line is None:
                return notices
            if line.startswith("item "):
                continue
            if not line.startswith("notice "):
                raise AssertionError("unexpected line from the notification service: %r" % line)
            notices.append(line[len("notice "):])
