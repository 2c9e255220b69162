"""What the program costs on a Wayland compositor with layer shell beside what it costs on X11,
measured side by side in one run, with the same camera mode and picture.

  wayland  the program on headless sway (pixman renderer), its overlay a layer surface over a
           native window; sway composites, and its XWayland carries only Qt's tray and menu
  x11      the program on Xvfb with picom (xrender) and trayer, its overlay an X window over
           an X window

Each side has its own virtual camera (the test plugin's live SMPTE bars, 1280x720 YUY2 at
30 fps). Once both show their picture and have warmed up, the CPU time each process spends over
the measured seconds gives its share of one core; peak memory is the program's resident
high-water mark. Run through run-wayland.sh beside this file (as root: the sway rig needs
namespaces of its own)."""

import time

from camera_desktop import launch
from cameras import PluginCamera
from desktop import Desktop, wait_until
from picture import CENTRE
from side_by_side import Side, measure_side_by_side, print_side_by_side, timing
from sway_desktop import SwayDesktop

BENEATH = (40, 80, 144)
ROLES = ("program", "display server", "compositor", "all three")


def measure(seconds, warm_up):
    # sway first: its XWayland takes the first free X display, Xvfb the next.
    with SwayDesktop() as sway, Desktop(BENEATH) as x11, \
            PluginCamera("Wayland Bench Camera") as sway_camera, \
            PluginCamera("X11 Bench Camera") as x11_camera:
        sway.native_window(BENEATH)
        sway.park_pointer()
        with launch(sway, sway_camera) as on_sway, launch(x11, x11_camera) as on_x11:
            for program in (on_sway, on_x11):
                program.wait_for_line("B6 camera flow complete")
            wait_until(lambda: sway.screenshot().pixel(*CENTRE) != BENEATH,
                       "the overlay's picture on sway")
            wait_until(lambda: x11.pixel(*CENTRE) != BENEATH, "the overlay's picture on X11")
            time.sleep(warm_up)
            sides = [Side({"program": on_sway.process.pid, "display server": sway.xwayland_pid(),
                           "compositor": sway.sway.pid}, "program", total="all three"),
                     Side({"program": on_x11.process.pid, "display server": x11.xvfb.pid,
                           "compositor": x11.compositor.pid}, "program", total="all three")]
            measure_side_by_side(sides, seconds)
            for program in (on_sway, on_x11):
                if program.process.poll() is not None:
                    raise AssertionError("a program ended during the measurement")
                # A hidden overlay would cost next to nothing and make the figures meaningless.
                if "KVO busy=true" in program.lines():
                    raise AssertionError("a program took the other for a user of its camera")
    return sides


def report(wayland, x11, seconds):
    print("The program on sway (layer shell) beside the program on Xvfb + picom, %d s side by "
          "side; CPU in %% of one core" % seconds)
    print("(display server: XWayland, for the tray only, on sway; Xvfb on X11)")
    print_side_by_side(wayland, x11, ("wayland", "x11", "wayland/x11"), ROLES,
                       "program peak MiB")


def main():
    seconds, warm_up = timing(__doc__, 20, 3.0)
    report(*measure(seconds, warm_up), seconds)


if __name__ == "__main__":
    main()
