"""Whether the X server should scale the overlay: the whole X11 path (the drawing process + Xvfb +
picom) with the picture drawn at the window's size and sent through shared memory, as the
program does, beside the same picture drawn at the camera picture's size and scaled onto the
window by the X server (RENDER, bilinear), measured side by side in one run, for a 1280x720 and a
640x480 camera.

Each side has a desktop of its own (Xvfb 1920x1080, picom with its xrender backend, trayer, a
window beneath) and runs tavelin-bench-x11-scaling, which draws the system's own overlay (on the
in-memory platform) at 30 frames a second, every camera pixel changing each frame. Once both show
their picture and have warmed up, the CPU time each process spends over the measured seconds
gives its share of one core. Run through x11_scaling.sh beside this file."""

import os
import subprocess
import time

from desktop import Desktop, die_with_parent, stop, wait_until
from picture import CENTRE
from side_by_side import Side, measure_side_by_side, print_side_by_side, timing

BENEATH = (40, 80, 144)
ROLES = ("drawing", "Xvfb", "picom", "all three")
TOOL = os.environ.get("TAVELIN_BENCH_X11_SCALING", "")
CAMERAS = [(1280, 720), (640, 480)]


def start(desktop, way, camera):
    process = subprocess.Popen([TOOL, way, str(camera[0]), str(camera[1])], env=desktop.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               preexec_fn=die_with_parent)
    if process.stdout.readline().strip() != "shown":
        stop(process)
        raise AssertionError("the %s drawing did not start" % way)
    return process


def measure(camera, seconds, warm_up):
    with Desktop(BENEATH) as full_desktop, Desktop(BENEATH) as scaled_desktop:
        full = start(full_desktop, "full", camera)
        scaled = start(scaled_desktop, "scaled", camera)
        try:
            for desktop in (full_desktop, scaled_desktop):
                wait_until(lambda: desktop.pixel(*CENTRE) != BENEATH, "the overlay's picture")
            time.sleep(warm_up)
            sides = [Side({"drawing": process.pid, "Xvfb": desktop.xvfb.pid,
                           "picom": desktop.compositor.pid}, "drawing", total="all three")
                     for process, desktop in ((scaled, scaled_desktop), (full, full_desktop))]
            measure_side_by_side(sides, seconds)
            for process in (full, scaled):
                if process.poll() is not None:
                    raise AssertionError("a drawing process ended during the measurement")
        finally:
            stop(full)
            stop(scaled)
    return sides


def main():
    seconds, warm_up = timing(__doc__, 20, 3.0)
    for camera in CAMERAS:
        scaled, full = measure(camera, seconds, warm_up)
        print("%dx%d camera on Xvfb + picom, %d s side by side; CPU in %% of one core" %
              (camera[0], camera[1], seconds))
        print_side_by_side(scaled, full, ("scaled", "full", "scaled/full"), ROLES,
                           "drawing peak MiB")
        print()


if __name__ == "__main__":
    main()
