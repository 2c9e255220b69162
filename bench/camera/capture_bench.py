"""What the camera's capture path costs beside GStreamer's plain pipeline for the same picture,
measured side by side in one run.

Each side has a virtual camera of its own (the test plugin's live SMPTE bars, 1280x720 YUY2 at
30 fps):

  capture path  the program's camera session alone (tavelin-capture-path), each new frame's
                picture asked for as the overlay asks for it to draw
  reference     gst-launch-1.0 tavelinvcamsrc ! videoconvert ! videoscale !
                video/x-raw,format=BGRA,width=[1,1280],height=[1,720] ! fakesink

Once both run and have warmed up, the CPU time each process spends over the measured seconds
gives its share of one core; peak memory is the process's resident high-water mark since it
started. Run through run.sh beside this file."""

import os
import signal
import subprocess
import time

from cameras import PluginCamera
from desktop import die_with_parent, stop
from side_by_side import Side, measure_side_by_side, print_side_by_side, timing

CAPTURE_PATH = os.environ.get("TAVELIN_CAPTURE_PATH", "")


def start(argv, camera, **options):
    return subprocess.Popen(argv, env=camera.program_env(os.environ), stdin=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, preexec_fn=die_with_parent, **options)


def measure(seconds, warm_up):
    with PluginCamera("Capture Bench Camera") as our_camera, \
            PluginCamera("Reference Bench Camera") as their_camera:
        started = time.monotonic()
        ours = start([CAPTURE_PATH], our_camera, stdout=subprocess.PIPE, text=True)
        theirs = start(["gst-launch-1.0", "-q", "tavelinvcamsrc", "node=" + their_camera.node, "!",
                        "videoconvert", "!", "videoscale", "!",
                        "video/x-raw,format=BGRA,width=[1,1280],height=[1,720]", "!", "fakesink"],
                       their_camera, stdout=subprocess.DEVNULL)
        try:
            time.sleep(warm_up)
            if ours.poll() is not None or theirs.poll() is not None:
                raise AssertionError("a side did not start; is the test camera's plugin built?")
            sides = [Side({"process": process.pid}, "process") for process in (ours, theirs)]
            measure_side_by_side(sides, seconds)
            ours.send_signal(signal.SIGTERM)
            running = time.monotonic() - started
            pictures = int(ours.communicate(timeout=10)[0])
        finally:
            stop(theirs)
            stop(ours)
    return sides, pictures / running


def main():
    seconds, warm_up = timing(__doc__, 10, 2.0)
    (ours, theirs), rate = measure(seconds, warm_up)
    print("The camera's capture path beside the reference pipeline, %d s side by side; CPU in "
          "%% of one core" % seconds)
    print_side_by_side(ours, theirs, ("capture", "reference", "ours/theirs"), ("process",),
                       "process peak MiB")
    print("pictures per second since it started: %.1f" % rate)


if __name__ == "__main__":
    main()
