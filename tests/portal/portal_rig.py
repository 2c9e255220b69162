"""The real desktop portal frontend on a private session bus (or a desktop's), with the fake
global-shortcuts backend and, when asked, the fake camera-access backend behind it, in a session
of its own: fresh HOME and XDG directories, and only the backends offered here. Every process is
stopped by its process id, including the services the bus starts on the frontend's behalf (the
permission store).

    with PortalRig() as portal:
        env["DBUS_SESSION_BUS_ADDRESS"] = portal.address
        ...
        portal.activate(session, "toggle")
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import time

from gi.repository import Gio, GLib
from private_session import PrivateSession, service_directory

HERE = os.path.dirname(os.path.abspath(__file__))
FRONTEND = "/usr/libexec/xdg-desktop-portal"
DESKTOP = "tavelintest"
BACKEND_NAME = "org.freedesktop.impl.portal.desktop.tavelintest"
CONTROL_PATH = "/org/tavelin/test/GlobalShortcuts"
CONTROL_INTERFACE = "org.tavelin.test.GlobalShortcutsControl"
CAMERA_BACKEND_NAME = "org.freedesktop.impl.portal.desktop.tavelintestcamera"
CAMERA_CONTROL_PATH = "/org/tavelin/test/CameraAccess"
CAMERA_CONTROL_INTERFACE = "org.tavelin.test.CameraAccessControl"
PORTAL_NAME = "org.freedesktop.portal.Desktop"
# The services the frontend may have the bus start: the machine's, each offered to the bus by a
# copy of its service file in the session's service directory.
ACTIVATABLE = ["org.freedesktop.impl.portal.PermissionStore.service"]
# What the frontend may have a shared bus start, by the services' bus names.
ACTIVATED_NAMES = ["org.freedesktop.impl.portal.PermissionStore",
                   "org.freedesktop.portal.Documents"]


def die_with_parent():
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def wait_until(condition, what, timeout=15.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


def stop_pid(pid, process=None, sig=signal.SIGTERM):
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        return
    if process is not None:
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        return
    wait_until(lambda: not running(pid), "process %d to end" % pid)


def running(pid):
    """True while the process exists and is not a zombie (one the bus has yet to reap)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class PortalRig:
    """`frontend`: run the portal frontend at once (else `start_frontend` does, for a test that
    first starts what the frontend needs, such as PipeWire); `shortcuts`: offer it the fake
    global-shortcuts backend; `camera_access`: offer it the fake access-dialog and lockdown
    backend; `bus`: the address of a session bus to join (a desktop's, whose environment is
    `env`) instead of a bus of its own."""

    def __init__(self, frontend=True, shortcuts=True, env=None, camera_access=False, bus=None):
        if bus and env is None:
            # The services the frontend needs go where that desktop's bus finds them.
            raise ValueError("a desktop's bus needs the desktop's environment")
        self.shared_bus = bus
        self.names_before = set()
        self.want_frontend = frontend
        self.want_shortcuts = shortcuts
        self.want_camera_access = camera_access
        self.camera_backend = None
        self.base_env = dict(os.environ if env is None else env)
        self.session = None
        self.dir = None
        self.backend = None
        self.frontend = None
        self.connection = None
        self.address = None
        self.env = None

    def __enter__(self):
        try:
            self.session = PrivateSession(self.base_env, prefix="tavelin-portal-")
            self.dir = self.session.scratch
            self._start_bus()
            if self.want_shortcuts:
                self._start_backend()
            if self.want_camera_access:
                self._start_camera_backend()
            if self.want_frontend:
                self._start_frontend()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.frontend is not None and self.frontend.poll() is None:
            # A hung frontend ends like the others once it runs again.
            os.kill(self.frontend.pid, signal.SIGCONT)
        for process in (self.frontend, self.backend, self.camera_backend):
            if process is not None and process.poll() is None:
                stop_pid(process.pid, process)
        if self.connection is not None:
            if self.shared_bus:
                for pid in self._activated_pids():
                    stop_pid(pid)
            self.connection.close_sync(None)
        for process in (self.backend, self.camera_backend):
            if process is not None:
                process.stdout.close()
        if self.session is not None:
            # With a bus of its own, the bus and what it started.
            self.session.close()

    # --- set-up ---

    def _path(self, name):
        return os.path.join(self.dir, name)

    def _start_bus(self):
        # A desktop's bus starts services from that desktop's session.
        services = (service_directory(self.base_env) if self.shared_bus else
                    self.session.services)
        for name in ACTIVATABLE:
            shutil.copy(os.path.join("/usr/share/dbus-1/services", name), services)
        self.address = self.shared_bus or self.session.start_bus()
        self.env = dict(self.session.env, XDG_CURRENT_DESKTOP=DESKTOP, GIO_USE_VFS="local",
                        DBUS_SESSION_BUS_ADDRESS=self.address)
        self.connection = Gio.DBusConnection.new_for_address_sync(
            self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        if self.shared_bus:
            self.names_before = {name for name in ACTIVATED_NAMES if self._has_owner(name)}

    def _start_backend(self):
        with open(os.path.join(self.env["XDG_DESKTOP_PORTAL_DIR"], DESKTOP + ".portal"),
                  "w") as file:
            file.write("[portal]\nDBusName=%s\nInterfaces=%s\nUseIn=%s\n" % (
                BACKEND_NAME, "org.freedesktop.impl.portal.GlobalShortcuts", DESKTOP))
        with open(self._path("backend.log"), "w") as log:
            self.backend = subprocess.Popen(
                [sys.executable, os.path.join(HERE, "fake_global_shortcuts.py"), self.address],
                env=self.env, stdout=subprocess.PIPE, stderr=log, text=True,
                preexec_fn=die_with_parent)
        ready, _, _ = select.select([self.backend.stdout], [], [], 30)
        if not ready or self.backend.stdout.readline().strip() != "ready":
            raise AssertionError("the fake portal backend did not start")

    def _start_camera_backend(self):
        with open(os.path.join(self.env["XDG_DESKTOP_PORTAL_DIR"], DESKTOP + "-camera.portal"),
                  "w") as file:
            file.write("[portal]\nDBusName=%s\nInterfaces=%s\nUseIn=%s\n" % (
                CAMERA_BACKEND_NAME,
                "org.freedesktop.impl.portal.Access;org.freedesktop.impl.portal.Lockdown;",
                DESKTOP))
        with open(self._path("camera-backend.log"), "w") as log:
            self.camera_backend = subprocess.Popen(
                [sys.executable, os.path.join(HERE, "fake_camera_access.py"), self.address],
                env=self.env, stdout=subprocess.PIPE, stderr=log, text=True,
                preexec_fn=die_with_parent)
        ready, _, _ = select.select([self.camera_backend.stdout], [], [], 30)
        if not ready or self.camera_backend.stdout.readline().strip() != "ready":
            raise AssertionError("the fake camera-access backend did not start")

    def start_frontend(self):
        self._start_frontend()

    def hang_frontend(self):
        """The frontend hangs (SIGSTOP): it keeps its name on the bus and answers nothing."""
        os.kill(self.frontend.pid, signal.SIGSTOP)

    def stop_frontend(self):
        """The frontend dies (SIGKILL), as in a crash, taking its pending requests with it."""
        stop_pid(self.frontend.pid, self.frontend, signal.SIGKILL)
        wait_until(lambda: not self._has_owner(PORTAL_NAME), "the portal frontend to leave")

    def _start_frontend(self):
        with open(self._path("frontend.log"), "w") as log:
            self.frontend = subprocess.Popen([FRONTEND], env=self.env, stdout=subprocess.DEVNULL,
                                             stderr=log, preexec_fn=die_with_parent)
        wait_until(lambda: self._has_owner(PORTAL_NAME), "the portal frontend to take its name")

    # --- the bus ---

    def _call_bus(self, method, arguments, reply_type):
        return self.connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            arguments, GLib.VariantType(reply_type), Gio.DBusCallFlags.NONE, 10000,
            None).unpack()[0]

    def _has_owner(self, name):
        return self._call_bus("NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")

    def _activated_pids(self):
        """The processes a shared bus started for the frontend: the owners of the services the
        frontend uses that were not running before."""
        names = [name for name in ACTIVATED_NAMES
                 if name not in self.names_before and self._has_owner(name)]
        pids = set()
        for name in names:
            try:
                pids.add(self._call_bus("GetConnectionUnixProcessID",
                                        GLib.Variant("(s)", (name,)), "(u)"))
            except GLib.Error:
                continue
        return pids - {os.getpid()}

    # --- the fake backend ---

    def _control(self, method, arguments=None, reply_type=None):
        reply = self.connection.call_sync(
            BACKEND_NAME, CONTROL_PATH, CONTROL_INTERFACE, method, arguments,
            GLib.VariantType(reply_type) if reply_type else None, Gio.DBusCallFlags.NONE, 10000,
            None)
        return reply.unpack()[0] if reply_type else None

    def set_answer(self, trigger, response):
        """How the user answers a binding whose preferred trigger is `trigger` (0 accepts)."""
        self._control("SetAnswer", GLib.Variant("(su)", (trigger, response)))

    def bindings(self):
        """(session, shortcut id, description, preferred trigger, answer) for every binding."""
        return [tuple(binding) for binding in self._control("Bindings", None, "(a(osssu))")]

    def closed_sessions(self):
        return list(self._control("ClosedSessions", None, "(ao)"))

    def activate(self, session, shortcut_id):
        """The user presses the shortcut `shortcut_id` of `session` (and lets go)."""
        self._control("Activate", GLib.Variant("(os)", (session, shortcut_id)))

    # --- the fake camera-access backend ---

    def _camera_control(self, method, arguments=None, reply_type=None):
        reply = self.connection.call_sync(
            CAMERA_BACKEND_NAME, CAMERA_CONTROL_PATH, CAMERA_CONTROL_INTERFACE, method, arguments,
            GLib.VariantType(reply_type) if reply_type else None, Gio.DBusCallFlags.NONE, 10000,
            None)
        return reply.unpack()[0] if reply_type else None

    def set_camera_answer(self, granted):
        """How the user answers the access dialog."""
        self._camera_control("SetAnswer", GLib.Variant("(u)", (0 if granted else 1,)))

    def hold_camera_dialogs(self):
        """Access dialogs stay open until `release_camera_dialogs`."""
        self._camera_control("Hold")

    def release_camera_dialogs(self):
        """Answers the open access dialogs, and those to come, as `set_camera_answer` said."""
        self._camera_control("Release")

    def set_camera_disabled(self, disabled):
        """The lockdown's disable-camera; the frontend reads it when it starts."""
        self._camera_control("SetCameraDisabled", GLib.Variant("(b)", (disabled,)))

    def camera_dialogs(self):
        """The titles of the access dialogs shown so far."""
        return list(self._camera_control("Dialogs", None, "(as)"))

    def store_camera_permission(self, app_id, answer):
        """Stores the user's earlier answer ("yes" or "no") for `app_id`, as the frontend does
        after a dialog."""
        self.connection.call_sync(
            "org.freedesktop.impl.portal.PermissionStore",
            "/org/freedesktop/impl/portal/PermissionStore",
            "org.freedesktop.impl.portal.PermissionStore", "SetPermission",
            GLib.Variant("(sbssas)", ("devices", True, "camera", app_id, [answer])), None,
            Gio.DBusCallFlags.NONE, 10000, None)
