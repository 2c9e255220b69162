"""What the whole program costs on a desktop, beside a plain GStreamer pipeline that shows the
same camera mirrored full screen, measured side by side in one run.

Each side has a virtual desktop of its own (Xvfb 1920x1080, picom, trayer, a window beneath) and
a virtual camera of its own (the test plugin's live SMPTE bars, 1280x720 YUY2 at 30 fps, each
behind its own node, so the program never takes the reference for another application using
its camera):

  program    the real program, its overlay at 12 %
  reference  gst-launch-1.0 tavelinvcamsrc ! videoflip method=horizontal-flip ! videoscale !
             video/x-raw,width=1920,height=1080 ! videoconvert ! ximagesink

Once both show their picture and have warmed up, the CPU time each process spends over the
measured seconds gives its share of one core; peak memory is the process's resident high-water
mark since it started. Run through run.sh beside this file."""

import argparse
import os
import subprocess
import time

from camera_desktop import launch
from cameras import PluginCamera
from desktop import Desktop, die_with_parent, stop, wait_until
from picture import CENTRE

BENEATH = (40, 80, 144)
TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of every thread of the process so far."""
    with open("/proc/%d/stat" % pid, encoding="ascii") as stat:
        # Fields 14 and 15 (utime, stime), counted after the command name, which may hold spaces.
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS_PER_SECOND


def peak_mib(pid):
    with open("/proc/%d/status" % pid, encoding="ascii") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    raise AssertionError("no peak memory for process %d" % pid)


def reference_pipeline(camera, desktop):
    argv = ["gst-launch-1.0", "-q", "tavelinvcamsrc", "node=" + camera.node, "!", "videoflip",
            "method=horizontal-flip", "!", "videoscale", "!",
            "video/x-raw,width=1920,height=1080", "!", "videoconvert", "!", "ximagesink"]
    return subprocess.Popen(argv, env=camera.program_env(desktop.env),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)


def shows_picture(desktop):
    return desktop.pixel(*CENTRE) != BENEATH


class Side:
    """One process under measurement with the X server and compositor that draw for it."""

    def __init__(self, process, desktop):
        self.pids = {"process": process.pid, "X server": desktop.xvfb.pid,
                     "compositor": desktop.compositor.pid}
        self.cpu = {}
        self.peak = 0.0

    def sample(self):
        return {role: cpu_seconds(pid) for role, pid in self.pids.items()}

    def finish(self, before, wall):
        after = self.sample()
        self.cpu = {role: 100 * (after[role] - before[role]) / wall for role in self.pids}
        self.cpu["all three"] = sum(self.cpu.values())
        self.peak = peak_mib(self.pids["process"])


def measure(seconds, warm_up):
    with Desktop(BENEATH) as ours, Desktop(BENEATH) as theirs, \
            PluginCamera("Tavelin Bench Camera") as our_camera, \
            PluginCamera("Reference Bench Camera") as their_camera, \
            launch(ours, our_camera) as program:
        program.wait_for_line("B6 camera flow complete")
        program.wait_for_overlay(viewable=True)
        wait_until(lambda: shows_picture(ours), "the overlay's picture")
        reference = reference_pipeline(their_camera, theirs)
        try:
            wait_until(lambda: shows_picture(theirs), "the reference's picture")
            time.sleep(warm_up)
            sides = [Side(program.process, ours), Side(reference, theirs)]
            before = [side.sample() for side in sides]
            start = time.monotonic()
            time.sleep(seconds)
            wall = time.monotonic() - start
            for side, sampled in zip(sides, before):
                side.finish(sampled, wall)
            if program.process.poll() is not None or reference.poll() is not None:
                raise AssertionError("a measured process ended during the measurement")
            # A hidden overlay would cost next to nothing and make the figures meaningless.
            if "KVO busy=true" in program.lines():
                raise AssertionError("the program took the reference for a user of its camera")
        finally:
            stop(reference)
    return sides


def print_side_by_side(first, second, headings, roles, peak_label):
    """A row of CPU per role and one of peak memory, each with the first side's ratio to the
    second's; `headings` names the first side, the second and the ratio."""
    print("%-22s %10s %10s %14s" % (("",) + headings))
    for role in roles:
        # A short run can leave a side without one clock tick of CPU.
        ratio = ("%14.2f" % (first.cpu[role] / second.cpu[role]) if second.cpu[role]
                 else "%14s" % "-")
        print("%-22s %10.1f %10.1f %s" % (role + " CPU", first.cpu[role], second.cpu[role], ratio))
    print("%-22s %10.1f %10.1f %14.2f" % (peak_label, first.peak, second.peak,
                                          first.peak / second.peak))


def report(ours, theirs, seconds):
    print("Tavelin beside the reference pipeline, %d s side by side; CPU in %% of one core"
          % seconds)
    print_side_by_side(ours, theirs, ("program", "reference", "ours/theirs"),
                       ("process", "X server", "compositor", "all three"), "process peak MiB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=int, default=20, help="measured time (default 20)")
    parser.add_argument("--warm-up", type=float, default=3.0,
                        help="seconds both run before the measurement (default 3)")
    arguments = parser.parse_args()
    ours, theirs = measure(arguments.seconds, arguments.warm_up)
    report(ours, theirs, arguments.seconds)


if __name__ == "__main__":
    main()
