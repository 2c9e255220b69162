"""Virtual cameras for the real program, each a live SMPTE-bars picture in one mode: the test
plugin's camera behind a stand-in device node, and a camera node served by a private PipeWire.
Each camera runs in a session of its own (fresh HOME and XDG directories, and for PipeWire a
private session bus). Every process started here is stopped by its process id."""

import os
import select
import subprocess

from desktop import die_with_parent, stop, wait_until
from private_session import PrivateSession

PLUGIN_DIR = os.environ.get("TAVELIN_VCAM_PLUGIN_DIR", "")
REGISTRY = os.environ.get("TAVELIN_E2E_GST_REGISTRY", "")
VIEWER = os.environ.get("TAVELIN_E2E_CAMERA_VIEWER", "")
SOURCE = os.environ.get("TAVELIN_E2E_CAMERA_SOURCE", "")
MODE = "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1"
# What the program's system log says before the mode it captures with.
MODE_LINE = " camera: mode "
# Where the machine has no system log, the program's goes to the camera's runtime directory,
# where a test can read it.
LOG_READABLE = not os.path.exists("/dev/log")
# Feature ranks that keep the machine's own cameras away from the program: a developer's webcam
# must not stand in for a test camera, nor turn "no camera" into one.
WITHOUT_V4L2 = "v4l2deviceprovider:NONE"
WITHOUT_SYSTEM_CAMERAS = WITHOUT_V4L2 + ",pipewiredeviceprovider:NONE"
# The session manager of a private PipeWire looks for no hardware: only the test camera is there.
NO_HARDWARE = """alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
"""


def without_plugin(camera, library):
    """Environment for a program that finds every installed GStreamer plugin but `library`
    (e.g. "libgstjpeg.so"), as on a machine without it, with a registry of its own."""
    installed = subprocess.run(["pkg-config", "--variable=pluginsdir", "gstreamer-1.0"],
                               check=True, capture_output=True, text=True).stdout.strip()
    plugins = os.path.join(camera.scratch, "plugins")
    os.mkdir(plugins)
    for name in os.listdir(installed):
        if name.endswith(".so") and name != library:
            os.symlink(os.path.join(installed, name), os.path.join(plugins, name))
    return {"GST_PLUGIN_SYSTEM_PATH_1_0": plugins,
            "GST_REGISTRY": os.path.join(camera.scratch, "registry.bin")}


def start(argv, env):
    return subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)


class Camera:
    """What every camera shares: a scratch directory and the programs it started."""

    def __init__(self, name):
        self.name = name
        # Only the cameras made here: no PipeWire of the session running the tests.
        self.session = PrivateSession(prefix="tavelin-e2e-camera-")
        self.scratch = self.session.scratch
        self.runtime = self.session.runtime
        self.processes = []
        self.env = dict(self.session.env, GST_REGISTRY=REGISTRY,
                        GST_PLUGIN_FEATURE_RANK=WITHOUT_SYSTEM_CAMERAS)

    def program_env(self, base):
        """`base` (a desktop's environment) with this camera as the default one."""
        env = {key: value for key, value in base.items()
               if key not in ("PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR")}
        env.update((key, self.env[key]) for key in self.camera_keys())
        return env

    def camera_keys(self):
        return ["GST_REGISTRY", "GST_PLUGIN_FEATURE_RANK", "XDG_RUNTIME_DIR"]

    def run(self, *argv):
        process = start(list(argv), self.env)
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            stop(process)
        self.session.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class PluginCamera(Camera):
    """The test plugin's camera: it exists while its node (a file holding its modes, as caps in
    the order V4L2 lists them) does, and a process holding the node open is another application
    using the camera. Without `plugged` there is no camera at all; removing the node unplugs it.
    `picture` "steps" makes a picture that changes every frame, for counting frames on screen."""

    def __init__(self, name="Tavelin E2E Camera", plugged=True, modes=MODE, picture=None):
        super().__init__(name)
        self.node = os.path.join(self.scratch, "video0")
        self.env.update(GST_PLUGIN_PATH=PLUGIN_DIR, TAVELIN_VCAM_NODE=self.node,
                        TAVELIN_VCAM_NAME=name)
        if picture:
            self.env["TAVELIN_VCAM_PICTURE"] = picture
        if plugged:
            # Whole, as a device node appears: the camera's modes are read when it does.
            written = self.node + ".new"
            with open(written, "w", encoding="ascii") as node:
                node.write(modes + "\n")
            os.replace(written, self.node)

    def camera_keys(self):
        return super().camera_keys() + [key for key in ("GST_PLUGIN_PATH", "TAVELIN_VCAM_NODE",
                                                        "TAVELIN_VCAM_NAME",
                                                        "TAVELIN_VCAM_PICTURE")
                                        if key in self.env]

    def logged_mode(self):
        """The mode the program's log says it captures with; None while it has said none. Only
        where the machine has no system log of its own (see LOG_READABLE)."""
        try:
            with open(os.path.join(self.runtime, "tavelin.log"), encoding="utf-8") as log:
                modes = [line.split(MODE_LINE, 1)[1] for line in log.read().splitlines()
                         if MODE_LINE in line]
        except FileNotFoundError:
            return None
        return modes[-1] if modes else None

    def take(self):
        """Another application opens the camera and streams from it until stopped."""
        return self.run("gst-launch-1.0", "-q", "tavelinvcamsrc", "node=" + self.node, "!",
                        "fakesink")

    def vanish(self):
        os.remove(self.node)


class PipeWireCamera(Camera):
    """A private PipeWire (session bus, daemon, session manager) and a producer offering a
    camera node; stopping the producer makes the camera vanish, `plug` brings the same camera
    back. With `bus`, the address of a session bus the test already runs (a desktop portal's),
    PipeWire and its session manager join that one."""

    NODE = "tavelin-e2e-camera"

    def __init__(self, name="Tavelin PipeWire E2E Camera", bus=None):
        super().__init__(name)
        self.shared_bus = bus
        try:
            self._start_server(bus)
            self.plug()
        except BaseException:
            self.close()
            raise

    def plug(self):
        # Its node has the camera role, which the desktop portal looks for.
        self.producer = self.run(SOURCE, self.NODE, self.name, MODE)
        wait_until(self._offered, "the PipeWire camera node")

    def _start_server(self, bus):
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "wireplumber", "main.lua.d")
        os.makedirs(config)
        with open(os.path.join(config, "51-no-hardware.lua"), "w", encoding="ascii") as file:
            file.write(NO_HARDWARE)
        self.env.update(DBUS_SESSION_BUS_ADDRESS=bus or self.session.start_bus(),
                        GST_PLUGIN_FEATURE_RANK=WITHOUT_V4L2)
        self.run("pipewire")
        wait_until(lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")), "PipeWire")
        self.run("wireplumber")

    def camera_keys(self):
        # The program meets the desktop portal on the bus PipeWire shares with it.
        return super().camera_keys() + (["DBUS_SESSION_BUS_ADDRESS"] if self.shared_bus else [])

    def _offered(self):
        ports = subprocess.run(["pw-link", "--output"], env=self.env, capture_output=True,
                               text=True, timeout=30).stdout
        return any(line.startswith(self.NODE + ":") for line in ports.splitlines())

    def take(self):
        """Another application opens a camera stream for this camera and keeps it open until
        stopped, whether or not its link carries frames (a producing program's node streams to
        one consumer at a time)."""
        # Unbuffered, so that reading "ready" never takes "streaming" along into a buffer where
        # the wait for frames, which selects on the pipe itself, would not see it.
        viewer = subprocess.Popen([VIEWER, self.NODE], env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0,
                                  preexec_fn=die_with_parent)
        self.processes.append(viewer)
        if viewer.stdout.readline().strip() != b"ready":
            raise AssertionError("the other application's camera stream did not open")
        return viewer

    @staticmethod
    def wait_for_frames(viewer, timeout=15):
        """Waits until the other application's stream has received a frame."""
        ready, _, _ = select.select([viewer.stdout], [], [], timeout)
        if not ready or viewer.stdout.readline().strip() != b"streaming":
            raise AssertionError("the other application received no frame")

    def vanish(self):
        stop(self.producer)
