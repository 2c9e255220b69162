"""What the whole Wayland path costs with this build's program beside the same path with a
baseline build's program (one that draws its buffers at the output's size), measured side by
side in one run, once for each camera mode.

Each side has a headless sway of its own (pixman renderer, one 1920x1080 output, its XWayland
carrying only Qt's tray and menu) and a virtual camera of its own (the test plugin's live SMPTE
bars at 30 fps, in the mode measured). Once both show their picture and have warmed up, the CPU
time each process spends over the measured seconds gives its share of one core; the total is
program + sway + XWayland. Run through run-wayland.sh --baseline beside this file (as root: the
sway rig needs namespaces of its own)."""

import os
import sys
import time

import program as program_module
from camera_desktop import launch
from cameras import PluginCamera
from desktop import wait_until
from picture import CENTRE
from side_by_side import Side, measure_side_by_side, print_side_by_side, timing
from sway_desktop import SwayDesktop

BENEATH = (40, 80, 144)
ROLES = ("program", "sway", "XWayland", "all three")
MODES = [("1280x720", "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1"),
         ("640x480", "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1")]
BASELINE = os.environ.get("TAVELIN_BENCH_BASELINE_PROGRAM", "")


def xwayland_pid(desktop):
    """The process id of the XWayland serving `desktop`'s X display: several sways run here."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                argv = cmdline.read().split(b"\0")
        except OSError:
            continue
        if os.path.basename(argv[0]) == b"Xwayland" and desktop.env["DISPLAY"].encode() in argv:
            return int(pid)
    raise AssertionError("no XWayland for display %s" % desktop.env["DISPLAY"])


def started(desktop, camera, executable):
    """The program at `executable` on `desktop`, with `camera` as its camera."""
    program_module.PROGRAM = executable
    return launch(desktop, camera)


def measure(mode, seconds, warm_up):
    ours_program = program_module.PROGRAM
    with SwayDesktop() as ours, SwayDesktop() as theirs, \
            PluginCamera("Viewport Bench Camera") as our_camera, \
            PluginCamera("Baseline Bench Camera") as their_camera:
        for camera in (our_camera, their_camera):
            with open(camera.node, "w", encoding="ascii") as node:
                node.write(mode + "\n")
        for desktop in (ours, theirs):
            desktop.native_window(BENEATH)
            desktop.park_pointer()
        with started(ours, our_camera, ours_program) as on_ours, \
                started(theirs, their_camera, BASELINE) as on_theirs:
            program_module.PROGRAM = ours_program
            for program in (on_ours, on_theirs):
                program.wait_for_line("B6 camera flow complete")
            for desktop in (ours, theirs):
                wait_until(lambda: desktop.screenshot().pixel(*CENTRE) != BENEATH,
                           "the overlay's picture")
            time.sleep(warm_up)
            sides = [Side({"program": program.process.pid, "sway": desktop.sway.pid,
                           "XWayland": xwayland_pid(desktop)}, "program", total="all three")
                     for program, desktop in ((on_ours, ours), (on_theirs, theirs))]
            measure_side_by_side(sides, seconds)
            for program in (on_ours, on_theirs):
                if program.process.poll() is not None:
                    raise AssertionError("a program ended during the measurement")
                # A hidden overlay would cost next to nothing and make the figures meaningless.
                if "KVO busy=true" in program.lines():
                    raise AssertionError("a program took the other for a user of its camera")
    return sides


def main():
    seconds, warm_up = timing(__doc__, 20, 3.0)
    if not BASELINE:
        sys.exit("no baseline program: run through run-wayland.sh --baseline REVISION")
    for name, mode in MODES:
        ours, theirs = measure(mode, seconds, warm_up)
        print("%s camera on sway: this build beside the baseline, %d s side by side; CPU in %% "
              "of one core" % (name, seconds))
        print_side_by_side(ours, theirs, ("this", "baseline", "this/baseline"), ROLES,
                           "program peak MiB")
        print()


if __name__ == "__main__":
    main()
