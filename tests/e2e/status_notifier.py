"""A D-Bus tray for the end-to-end tests: the StatusNotifierItem host tool on the desktop's session
bus, which can be started and stopped while the program runs; the program's item and menu are
read and used with gdbus, as a panel would."""

import os
import queue
import re
import subprocess
import threading
import time

from desktop import die_with_parent, stop, wait_until

SNI_HOST = os.environ.get("TAVELIN_E2E_SNI_HOST", "")
DBUS_FLOOD = os.environ.get("TAVELIN_E2E_DBUS_FLOOD", "")
MENU_ITEM = re.compile(r"\((\d+), \{([^{}]*)\}")
LABEL = re.compile(r"'label': <'([^']*)'>")
TOGGLE_STATE = re.compile(r"'toggle-state': <(-?\d+)>")


class DBusTray:
    """Use as a context manager. The tray joins the desktop's session bus, or with `env` the
    session bus of that environment."""

    def __init__(self, desktop, env=None):
        self.desktop = desktop
        self.env = desktop.env if env is None else env
        self.host = None
        self.item = None
        self.notices = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        stop(self.host)

    def _start(self, command):
        return subprocess.Popen(command, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, preexec_fn=die_with_parent)

    def start_host(self, hung=False):
        """`hung`: a panel that has hung, whose services never answer a call."""
        self.host = self._start([SNI_HOST] + (["--hung"] if hung else []))
        # Read by a thread of its own, so no line waits unseen in a buffer.
        self.host_lines = queue.Queue()
        threading.Thread(target=self._read_host, args=(self.host.stdout, self.host_lines),
                         daemon=True).start()
        if self._host_line(15) != "ready":
            raise AssertionError("the D-Bus tray host did not start")

    @staticmethod
    def _read_host(stream, lines):
        for line in stream:
            lines.put(line.rstrip("\n"))

    def _host_line(self, timeout):
        try:
            return self.host_lines.get(timeout=max(0, timeout))
        except queue.Empty:
            return None

    def stop_host(self):
        stop(self.host)
        self.host = None
        self.item = None
        self.notices = []

    def wait_for_item(self):
        """The bus name of the item that registers with the host; notices on the way are kept."""
        while True:
            line = self._host_line(15) or ""
            if line.startswith("notice "):
                self.notices.append(line[len("notice "):])
            elif line.startswith("item "):
                self.item = line.split()[1]
                return self.item
            else:
                raise AssertionError("no tray item registered")

    def notices_within(self, timeout):
        """Every notice shown so far, waiting up to `timeout` seconds for more."""
        deadline = time.monotonic() + timeout
        while True:
            line = self._host_line(deadline - time.monotonic())
            if line is None:
                return self.notices
            if not line.startswith("notice "):
                raise AssertionError("unexpected line from the host: %r" % line)
            self.notices.append(line[len("notice "):])

    def call(self, path, *arguments):
        return subprocess.run(
            ["gdbus", "call", "--session", "--dest", self.item, "--object-path", path,
             "--method"] + list(arguments), env=self.env, check=True,
            capture_output=True, text=True, timeout=30).stdout

    def menu_items(self):
        """Label -> (id, toggle state or None) of every item in the menu, submenus included."""
        layout = self.call("/MenuBar", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")
        items = {}
        for identifier, properties in MENU_ITEM.findall(layout):
            label = LABEL.search(properties)
            if label:
                state = TOGGLE_STATE.search(properties)
                items[label.group(1)] = (int(identifier), int(state.group(1)) if state else None)
        return items

    def click(self, label):
        self.call("/MenuBar", "com.canonical.dbusmenu.Event", "--",
                  str(self.menu_items()[label][0]), "clicked", "<0>", "0")

    def menu_property(self, identifier, name):
        """One property of one menu item, as GetProperty answers it."""
        return self.call("/MenuBar", "com.canonical.dbusmenu.GetProperty", "--", str(identifier),
                         name).strip()

    def flood(self, count):
        """`count` calls of every kind a panel makes to the item, each reply read; what the
        flood tool says of their answers."""
        return subprocess.run([DBUS_FLOOD, self.item, str(count)], env=self.env, check=True,
                              capture_output=True, text=True, timeout=600).stdout.strip()

    def item_property(self, name):
        return self.call("/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                         "org.kde.StatusNotifierItem", name)
