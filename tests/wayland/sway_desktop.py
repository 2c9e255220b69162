"""A headless sway for the end-to-end tests: a Wayland compositor with layer shell, its XWayland,
a bar with a tray, and a virtual pointer and keyboard, in a session of its own (fresh HOME and XDG
directories, a private session bus). Every process is stopped by its process id.

sway refuses to run as root, so it runs as user 1000 of a user namespace of its own. Like every
headless desktop, SwayDesktop moves this process into mount and network namespaces of its own
with a private X socket directory (isolate())."""

import json
import os
import select
import subprocess
import time

from desktop import Window, die_with_parent, wait_until
from headless_desktop import HeadlessDesktop

SCREEN_WIDTH = 1920
SCREEN_HEIGHT = 1080
OUTPUT = "HEADLESS-1"
BAR_HEIGHT = 24
# A clicked bar button turns this colour, so tests can find what they clicked.
BACKGROUND = (24, 24, 24)

WINDOW_TOOL = os.environ.get("TAVELIN_WL_WINDOW", "")
INPUT_TOOL = os.environ.get("TAVELIN_WL_INPUT", "")
X11_TOOL = os.environ.get("TAVELIN_E2E_X11", "")

def rgb_hex(colour):
    return "%02x%02x%02x" % colour


class Screenshot:
    """The composited output, as grim captures it."""

    def __init__(self, env):
        data = subprocess.run(["grim", "-t", "ppm", "-"], env=env, check=True,
                              capture_output=True, timeout=30).stdout
        fields = []
        position = 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise AssertionError("grim wrote no 8-bit PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[position + 1:]

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])


class Lines:
    """The lines a process writes, each waited for at most a timeout. Reads the pipe itself:
    a buffered reader would take lines that select() then no longer sees."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        self.buffer = b""

    def next(self, timeout=15.0):
        """The next line, or None when none comes in time."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([self.fd], [], [], max(remaining, 0))
            chunk = os.read(self.fd, 4096) if ready else b""
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode().strip()


class NativeWindow:
    """A native Wayland window of one colour that reports the clicks it gets."""

    def __init__(self, env, colour, fullscreen=False):
        self.colour = colour
        self.process = subprocess.Popen(
            [WINDOW_TOOL, rgb_hex(colour)] + (["fullscreen"] if fullscreen else []), env=env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        self.lines = Lines(self.process.stdout)
        line = self.lines.next()
        if not line or not line.startswith("shown "):
            raise AssertionError("the native window did not show")

    def report(self, timeout=15.0):
        """The next click the window reports, or None when none comes in time."""
        deadline = time.monotonic() + timeout
        while True:
            line = self.lines.next(max(deadline - time.monotonic(), 0))
            if not line or line.startswith("click "):
                return line


class SwayDesktop(HeadlessDesktop):
    """Headless sway on one 1920x1080 output of colour `background` (or on `outputs` of them;
    each one that comes later, through "create_output", gets the same), with a bar on top; use as
    a context manager. `env` is the environment of its clients (Wayland and X11)."""

    def __init__(self, background=BACKGROUND, outputs=1):
        super().__init__()
        self.background = background
        self.output_count = outputs

    def _start(self):
        runtime = self._start_session("tavelin-sway-").runtime
        base = dict(self.session.env, SWAYSOCK=os.path.join(runtime, "sway.sock"))

        config = os.path.join(self.scratch, "sway.config")
        with open(config, "w", encoding="ascii") as file:
            file.write(
                "output %s mode %dx%d position 0 0 bg #%s solid_color\n"
                "xwayland force\n"
                "default_border none\n"
                "default_floating_border none\n"
                "focus_follows_mouse no\n"
                "workspace 1\n"
                "bar {\n"
                "    position top\n"
                "    height %d\n"
                "    font monospace 10\n"
                "    colors {\n"
                "        background #303030\n"
                "        focused_workspace #4060a0 #4060a0 #ffffff\n"
                "        inactive_workspace #505050 #505050 #ffffff\n"
                "    }\n"
                "}\n" % (OUTPUT, SCREEN_WIDTH, SCREEN_HEIGHT, rgb_hex(self.background),
                         BAR_HEIGHT))
        sway_env = dict(base, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                        WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS=str(self.output_count))
        self.log = open(os.path.join(self.scratch, "sway.log"), "wb")
        # XWayland takes the first free X display; another sway of this process may hold one.
        x_sockets = set(os.listdir("/tmp/.X11-unix"))
        # unshare becomes sway (it runs the command in place), so this is sway's process id.
        self.sway = self._run(["unshare", "-U", "--map-user=1000", "--map-group=1000", "sway",
                               "-c", config], sway_env, stderr=self.log)

        def socket():
            names = [name for name in os.listdir(runtime)
                     if name.startswith("wayland-") and not name.endswith(".lock")]
            return os.path.join(runtime, names[0]) if names else None

        def new_x_display():
            found = set(os.listdir("/tmp/.X11-unix")) - x_sockets
            return ":" + min(found)[1:] if found else None

        # An absolute path: clients find it whatever their XDG_RUNTIME_DIR (a camera's, say).
        wayland = wait_until(socket, "sway's Wayland socket")
        display = wait_until(new_x_display, "XWayland")
        self.env = dict(base, WAYLAND_DISPLAY=wayland, DISPLAY=display)
        wait_until(lambda: self.outputs() is not None, "sway's IPC")

        self.input = self._run([INPUT_TOOL], self.env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
        if self.input.stdout.readline().strip() != "ready":
            raise AssertionError("no virtual pointer and keyboard")

    # --- sway ---

    def xwayland_pid(self):
        """The process id of sway's XWayland: the one in this process's mount namespace (it is
        not sway's child, and other sways may run on the machine)."""
        ours = os.readlink("/proc/self/ns/mnt")
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/comm" % pid, encoding="ascii") as comm:
                    if comm.read().strip() == "Xwayland" and \
                            os.readlink("/proc/%s/ns/mnt" % pid) == ours:
                        return int(pid)
            except OSError:
                continue
        raise AssertionError("sway runs no XWayland")

    def swaymsg(self, *arguments, kind="command"):
        result = subprocess.run(["swaymsg", "-t", kind, "-r"] + list(arguments), env=self.env,
                                capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise AssertionError("swaymsg %s: %s%s" % (arguments, result.stdout, result.stderr))
        return json.loads(result.stdout) if result.stdout.strip() else None

    def outputs(self):
        try:
            return self.swaymsg(kind="get_outputs")
        except (AssertionError, ValueError):
            return None

    def focused_workspace(self):
        return next(w["name"] for w in self.swaymsg(kind="get_workspaces") if w["focused"])

    # --- input ---

    def move_pointer(self, x, y):
        self.swaymsg("seat - cursor set %d %d" % (x, y))

    def click(self, x, y):
        self.move_pointer(x, y)
        self.swaymsg("seat - cursor press button1")
        self.swaymsg("seat - cursor release button1")

    def park_pointer(self):
        """Where no test looks: the cursor is part of the output's picture."""
        self.move_pointer(SCREEN_WIDTH - 200, SCREEN_HEIGHT - 150)

    def key(self, code, pressed):
        self.input.stdin.write("key %d %d\n" % (code, 1 if pressed else 0))
        self.input.stdin.flush()
        if self.input.stdout.readline().strip() != "ok":
            raise AssertionError("the virtual keyboard did not take the key")

    def press_keys(self, *codes):
        """Presses the keys (evdev codes) in order and releases them in reverse."""
        for code in codes:
            self.key(code, True)
        for code in reversed(codes):
            self.key(code, False)

    # --- what shows ---

    def x11_windows(self):
        """XWayland's top-level windows."""
        listing = subprocess.run([X11_TOOL, "windows"], env=self.env, check=True,
                                 capture_output=True, text=True, timeout=30).stdout
        return [Window(line.split()) for line in listing.splitlines() if line]

    def screenshot(self):
        return Screenshot(self.env)

    def native_window(self, colour, fullscreen=False):
        """A native window, on the workspace in focus once this returns."""
        before = self.views()
        window = NativeWindow(self.env, colour, fullscreen)
        self.processes.append(window.process)
        wait_until(lambda: len(self.views()) > len(before), "sway to place the native window")
        return window

    def views(self):
        """The windows sway manages, as (workspace, pid)."""
        found = []

        def walk(node, workspace):
            if node.get("type") == "workspace":
                workspace = node["name"]
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                found.append((workspace, node["pid"]))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child, workspace)

        walk(self.swaymsg(kind="get_tree"), None)
        return found
