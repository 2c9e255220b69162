"""What the whole program costs on a desktop, beside a plain GStreamer pipeline that shows the
same camera mirrored full screen, measured side by side in one run.

Each side has a virtual desktop of its own (Xvfb 1920x1080, picom, trayer, a window beneath) and
a virtual camera of its own (the test plugin's live SMPTE bars at 1280x720 and 30 fps, each
behind its own node, so the program never takes the reference for another application using
its camera). Two cameras are measured, one after the other: one sending YUY2, one sending MJPEG
(encoded by the test camera inside each measured process, alike on both sides):

  program    the real program, its overlay at 12 %
  reference  YUY2:  gst-launch-1.0 tavelinvcamsrc ! videoflip method=horizontal-flip !
                    videoscale ! video/x-raw,width=1920,height=1080 ! videoconvert ! ximagesink
             MJPEG: gst-launch-1.0 tavelinvcamsrc ! jpegdec ! videoflip method=horizontal-flip !
                    videoconvert ! ximagesink

Once both show their picture and have warmed up, the CPU time each process spends over the
measured seconds gives its share of one core; peak memory is the process's resident high-water
mark since it started. Run through run.sh beside this file."""

import subprocess
import time

from camera_desktop import launch
from cameras import MODE, PluginCamera
from desktop import Desktop, die_with_parent, stop, wait_until
from picture import CENTRE
from side_by_side import Side, measure_side_by_side, print_side_by_side, timing

BENEATH = (40, 80, 144)


# Each camera's one mode, and what the reference pipeline makes of it.
CAMERAS = [
    ("YUY2", MODE, ["videoflip", "method=horizontal-flip", "!", "videoscale", "!",
                    "video/x-raw,width=1920,height=1080", "!", "videoconvert", "!",
                    "ximagesink"]),
    ("MJPEG", "image/jpeg,width=1280,height=720,framerate=30/1",
     ["jpegdec", "!", "videoflip", "method=horizontal-flip", "!", "videoconvert", "!",
      "ximagesink"]),
]


def reference_pipeline(camera, desktop, elements):
    argv = ["gst-launch-1.0", "-q", "tavelinvcamsrc", "node=" + camera.node, "!"] + elements
    return subprocess.Popen(argv, env=camera.program_env(desktop.env),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)


def shows_picture(desktop):
    return desktop.pixel(*CENTRE) != BENEATH


def measure(seconds, warm_up, mode, elements):
    with Desktop(BENEATH) as ours, Desktop(BENEATH) as theirs, \
            PluginCamera("Tavelin Bench Camera", modes=mode) as our_camera, \
            PluginCamera("Reference Bench Camera", modes=mode) as their_camera, \
            launch(ours, our_camera) as program:
        program.wait_for_line("B6 camera flow complete")
        program.wait_for_overlay(viewable=True)
        wait_until(lambda: shows_picture(ours), "the overlay's picture")
        reference = reference_pipeline(their_camera, theirs, elements)
        try:
            wait_until(lambda: shows_picture(theirs), "the reference's picture")
            time.sleep(warm_up)
            sides = [Side({"process": process.pid, "X server": desktop.xvfb.pid,
                           "compositor": desktop.compositor.pid}, "process", total="all three")
                     for process, desktop in ((program.process, ours), (reference, theirs))]
            measure_side_by_side(sides, seconds)
            if program.process.poll() is not None or reference.poll() is not None:
                raise AssertionError("a measured process ended during the measurement")
            # A hidden overlay would cost next to nothing and make the figures meaningless.
            if "KVO busy=true" in program.lines():
                raise AssertionError("the program took the reference for a user of its camera")
        finally:
            stop(reference)
    return sides


def report(camera, ours, theirs, seconds):
    print("%s camera: Tavelin beside the reference pipeline, %d s side by side; CPU in %% of "
          "one core" % (camera, seconds))
    print_side_by_side(ours, theirs, ("program", "reference", "ours/theirs"),
                       ("process", "X server", "compositor", "all three"), "process peak MiB")


def main():
    seconds, warm_up = timing(__doc__, 20, 3.0)
    for camera, mode, elements in CAMERAS:
        report(camera, *measure(seconds, warm_up, mode, elements), seconds)
        print()


if __name__ == "__main__":
    main()
