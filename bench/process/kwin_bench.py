"""What the whole Wayland path costs on KDE's compositor (KWin), and how much of KWin's own work
is the overlay's: for each camera mode, four KWins (--virtual, one 1920x1080 output, its own
XWayland), two at a time side by side:

  overlay    this build's program, its overlay a layer surface with buffers of the camera
             picture's size, scaled by the compositor (viewporter)
  baseline   the baseline build's program, whose buffers have the output's size
  reference  a bare GStreamer pipeline showing the same camera mirrored in a full-screen Wayland
             window (waylandsink), its camera-sized buffers scaled by the compositor
             (viewporter) as the overlay's are; waylandsink comes with gstreamer1.0-plugins-bad,
             which run-wayland.sh --kwin installs where it is missing
  idle       no client but the native window every KWin shows beneath

Each KWin has a virtual camera of its own (the test plugin's live SMPTE bars at 30 fps, in the
mode measured). Once the picture shows and everything has warmed up, the CPU time each process
spends over the measured seconds gives its share of one core; the total is client + KWin +
XWayland. Run through run-wayland.sh --kwin --baseline REVISION beside this file (as root: the KWin
rig needs namespaces of its own)."""

import os
import subprocess
import sys
import time

import program as program_module
from camera_desktop import launch
from cameras import PluginCamera
from desktop import die_with_parent, stop, wait_until
from kwin_desktop import SCREEN_HEIGHT, SCREEN_WIDTH, KWinDesktop
from launch_bench import camera_source
from side_by_side import Side, measure_side_by_side, print_side_by_side, timing
from sway_desktop import NativeWindow
from viewport_bench import MODES, xwayland_pid

BENEATH = (40, 80, 144)
CENTRE = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
ROLES = ("client", "KWin", "XWayland", "all three")
BASELINE = os.environ.get("TAVELIN_BENCH_BASELINE_PROGRAM", "")


def reference_argv(camera):
    return (["gst-launch-1.0", "-q"] + camera_source(camera) +
            ["!", "videoflip", "method=horizontal-flip", "!", "videoconvert", "!", "waylandsink",
             "fullscreen=true"])


class Setup:
    """One KWin with a native window beneath and a camera in `mode`, and `client` on it: "overlay"
    or "baseline" (a program), "reference" (the bare pipeline) or "idle" (none)."""

    def __init__(self, client, mode):
        self.client = client
        self.mode = mode

    def __enter__(self):
        self.desktop = KWinDesktop().__enter__()
        try:
            window = NativeWindow(self.desktop.env, BENEATH)
            self.desktop.processes.append(window.process)
            wait_until(lambda: self.centre() == BENEATH, "the native window")
            self.camera = PluginCamera("KWin Bench Camera", modes=self.mode).__enter__()
            self.program = None
            self.pipeline = None
            if self.client in ("overlay", "baseline"):
                ours = program_module.PROGRAM
                program_module.PROGRAM = ours if self.client == "overlay" else BASELINE
                try:
                    self.program = launch(self.desktop, self.camera).__enter__()
                finally:
                    program_module.PROGRAM = ours
                self.program.wait_for_line("B6 camera flow complete")
            elif self.client == "reference":
                self.pipeline = subprocess.Popen(
                    reference_argv(self.camera), env=self.camera.program_env(self.desktop.env),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                    preexec_fn=die_with_parent)
            if self.client != "idle":
                wait_until(lambda: self.centre() != BENEATH, "the camera's picture on KWin")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if getattr(self, "program", None) is not None:
            self.program.__exit__(None, None, None)
        if getattr(self, "pipeline", None) is not None:
            stop(self.pipeline)
        if getattr(self, "camera", None) is not None:
            self.camera.__exit__(None, None, None)
        self.desktop.__exit__(None, None, None)

    def centre(self):
        return self.desktop.screenshot().pixel(*CENTRE)

    def side(self):
        client = self.program.process.pid if self.program else \
            self.pipeline.pid if self.pipeline else None
        pids = {"KWin": self.desktop.kwin.pid, "XWayland": xwayland_pid(self.desktop)}
        if client:
            pids["client"] = client
        return Side(pids, "KWin", total="all three")

    def check(self):
        for process in (self.program.process if self.program else None, self.pipeline):
            if process is not None and process.poll() is not None:
                raise AssertionError("the %s client ended during the measurement" % self.client)
        # A hidden overlay would cost next to nothing and make the figures meaningless.
        if self.program and "KVO busy=true" in self.program.lines():
            raise AssertionError("a program took another for a user of its camera")


def measure_pair(first, second, mode, seconds, warm_up):
    with Setup(first, mode) as one, Setup(second, mode) as other:
        time.sleep(warm_up)
        sides = [one.side(), other.side()]
        measure_side_by_side(sides, seconds)
        one.check()
        other.check()
    for side in sides:
        side.cpu.setdefault("client", 0.0)
    return sides


def main():
    seconds, warm_up = timing(__doc__, 20, 3.0)
    if not BASELINE:
        sys.exit("no baseline program: run through run-wayland.sh --kwin --baseline REVISION")
    for name, mode in MODES:
        overlay, baseline = measure_pair("overlay", "baseline", mode, seconds, warm_up)
        reference, idle = measure_pair("reference", "idle", mode, seconds, warm_up)
        print("%s camera on KWin, %d s side by side in pairs; CPU in %% of one core, peak MiB "
              "of KWin" % (name, seconds))
        print_side_by_side(overlay, baseline, ("overlay", "baseline", "overlay/baseline"), ROLES,
                           "KWin peak MiB")
        print_side_by_side(reference, idle, ("reference", "idle", "reference/idle"), ROLES,
                           "KWin peak MiB")
        print_side_by_side(overlay, reference, ("overlay", "reference", "overlay/reference"),
                           ROLES, "KWin peak MiB")
        print("KWin's share that is the overlay's (overlay - idle): %.1f %% of a core; the "
              "reference's: %.1f %%" % (overlay.cpu["KWin"] - idle.cpu["KWin"],
                                        reference.cpu["KWin"] - idle.cpu["KWin"]))
        print()


if __name__ == "__main__":
    main()
