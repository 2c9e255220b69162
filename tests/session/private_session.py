"""A session of the tests' own, for every desktop, camera and portal the tests start: a fresh
HOME and XDG directories, removed afterwards, and a session bus (a dbus-daemon with a
configuration of its own) that starts only the services a test puts in the session's service
directory. Nothing of the session that runs the tests reaches it: not the user's files and stored
permissions, not the user's bus, not the machine's portals or other activatable services.

    with PrivateSession() as session:
        session.start_bus()
        subprocess.run(argv, env=session.env)

Run as a program, it runs a command in such a session and returns its status:

    python3 tests/session/private_session.py COMMAND...
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# What leads a client to the invoking desktop session: its bus, displays, compositor, PipeWire,
# session manager, the desktop's name (which picks portal backends and themes) and every XDG
# variable, the user's directories and the machine's search paths alike (left out, the XDG
# base-directory defaults apply).
SESSION_VARIABLES = {
    "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
    "SWAYSOCK", "I3SOCK", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "SESSION_MANAGER",
    "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "QT_QPA_PLATFORM",
}

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%s</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def service_directory(env):
    """Where the bus of the session whose environment is `env` finds the services it may start:
    the session's own data directory, the place of a user's services on a standard bus."""
    return os.path.join(env["XDG_DATA_HOME"], "dbus-1", "services")


def _die_with_parent():
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def _started_with(home):
    """The ids of the running processes whose environment has `home` for HOME: the session's.
    The services a bus starts leave it for init's care, so their parent cannot tell them."""
    marker = b"HOME=" + os.fsencode(home)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as environ:
                if marker in environ.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


def _alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open("/proc/%d/stat" % pid, encoding="ascii", errors="replace") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def _end(pids):
    """Ends processes by their ids: asked first, killed when still running after a while."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + 10
    while any(_alive(pid) for pid in pids) and time.monotonic() < deadline:
        time.sleep(0.05)
    for pid in pids:
        if _alive(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


class PrivateSession:
    """Fresh directories under one scratch directory (`scratch`): HOME (`home`), the XDG
    configuration, data, cache and state homes, a runtime directory (`runtime`) and an empty
    directory of portal backends (`portals`), so that the portal frontend a test runs finds only
    the backends the test offers. `env` is `base` (default: this process's environment) without
    the invoking session's variables, with these directories. `start_bus` adds the bus."""

    def __init__(self, base=None, prefix="tavelin-session-"):
        self.scratch = tempfile.mkdtemp(prefix=prefix)
        self.bus = None
        self.address = None
        self.home = self._directory("home")
        self.runtime = self._directory("runtime")
        os.chmod(self.runtime, 0o700)
        self.portals = self._directory("portals")
        self.env = {key: value for key, value in (os.environ if base is None else base).items()
                    if key not in SESSION_VARIABLES and not key.startswith("XDG_")}
        self.env.update(HOME=self.home, XDG_CONFIG_HOME=self._directory("config"),
                        XDG_DATA_HOME=self._directory("data"),
                        XDG_CACHE_HOME=self._directory("cache"),
                        XDG_STATE_HOME=self._directory("state"), XDG_RUNTIME_DIR=self.runtime,
                        XDG_DESKTOP_PORTAL_DIR=self.portals)
        self.services = service_directory(self.env)
        os.makedirs(self.services)

    def _directory(self, name):
        path = os.path.join(self.scratch, name)
        os.mkdir(path)
        return path

    def start_bus(self):
        """The session bus, which starts services with the session's environment. Clients find
        it by its address alone: its socket is not in the runtime directory, so a test can hand a
        program the session without a bus."""
        config = os.path.join(self.scratch, "bus.conf")
        with open(config, "w", encoding="utf-8") as file:
            file.write(BUS_CONFIG % (os.path.join(self.scratch, "bus"), self.services))
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--nofork", "--nopidfile", "--print-address=1",
             "--config-file=" + config], env=self.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            preexec_fn=_die_with_parent)
        ready, _, _ = select.select([self.bus.stdout], [], [], 30)
        self.address = self.bus.stdout.readline().strip() if ready else ""
        if not self.address:
            self.close()
            raise AssertionError("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        return self.address

    def close(self):
        if self.bus is not None:
            if self.bus.poll() is None:
                self.bus.terminate()
                try:
                    self.bus.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.bus.kill()
                    self.bus.wait()
            self.bus.stdout.close()
            self.bus = None
        # What the bus started for its clients, and anything else of the session still running.
        _end(_started_with(self.home))
        shutil.rmtree(self.scratch, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def main(argv):
    if not argv:
        print("usage: %s COMMAND..." % sys.argv[0], file=sys.stderr)
        return 2
    with PrivateSession() as session:
        session.start_bus()
        command = subprocess.Popen(argv, env=session.env)
        while True:
            try:
                status = command.wait()
                break
            except KeyboardInterrupt:
                # The terminal interrupts the command too; its own ending is waited for.
                continue
    # A command ended by a signal, as a shell reports it.
    return 128 - status if status < 0 else status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
