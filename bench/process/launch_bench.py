"""Launch to the first camera picture on screen: the real program beside a plain GStreamer
pipeline that shows the same camera, each started N times on the same virtual desktop (Xvfb
1920x1080, picom, trayer, a window beneath) with a 1280x720, 30 fps test camera.

For each start the clock runs from just before exec until a watcher reading the screen's centre
pixel every millisecond sees it leave the colour of the window beneath. Where the program's time
went comes from its launch timeline (the moments it notes in its system log: process started,
toolkit up, tray shown, camera asked to play and playing, first frame received, compositor seen
drawing, overlay mapped, first frame drawn) and from its log lines, stamped as they arrive.
Cameras:

  plugin     the test plugin's camera, opened directly
  pipewire   a camera node of a private PipeWire, opened directly
  portal     the same camera through the desktop's camera portal (the real frontend on a private
             bus, a stored "yes"), the picture coming through the portal's PipeWire connection

The reference for each is gst-launch-1.0 with the camera's source, videoflip, videoscale to
1920x1080, videoconvert and ximagesink. Run through launch.sh beside this file."""

import argparse
import os
import re
import signal
import statistics
import subprocess
import threading
import time

from camera_desktop import _DesktopWithCamera
from cameras import PipeWireCamera, PluginCamera
from desktop import Desktop, X11_TOOL, die_with_parent, stop
from picture import CENTRE
from program import PROGRAM

BENEATH = (40, 80, 144)
# Log lines whose arrival splits the program's launch into stages.
MILESTONES = ["D4 starting camera flow", "B6 camera flow complete", "KVO busy=false"]
# The program's own timeline, in the order the stages usually come.
TIMELINE = ["started", "application", "tray", "camera-asked", "camera-playing", "first-frame",
            "compositor", "mapped", "drawn"]
STAGES = (TIMELINE[:3] + MILESTONES[:1] + TIMELINE[3:6] + MILESTONES[1:] + TIMELINE[6:] +
          ["picture"])


class SystemLog:
    """The program's system log where there is no syslog: tavelin.log in its runtime directory.
    Reads what a start appended."""

    def __init__(self, env):
        self.path = os.path.join(env["XDG_RUNTIME_DIR"], "tavelin.log")
        self.offset = os.path.getsize(self.path) if os.path.exists(self.path) else 0

    def timeline(self, pid):
        """The start's launch timeline: stage -> time.monotonic_ns() value."""
        if not os.path.exists(self.path):
            return {}
        with open(self.path, "rb") as log:
            log.seek(self.offset)
            text = log.read().decode("utf-8", "replace")
        for line in text.splitlines():
            if line.startswith("tavelin[%d] launch: timeline" % pid):
                return {name: int(at) for name, at in re.findall(r" ([a-z-]+)=(\d+)", line)}
        return {}


class PixelWatch:
    """The moment the centre pixel leaves the colour beneath, in time.monotonic_ns() terms."""

    def __init__(self, desktop):
        self.process = subprocess.Popen(
            [X11_TOOL, "watch-pixel", str(CENTRE[0]), str(CENTRE[1]), "%02x%02x%02x" % BENEATH],
            env=desktop.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            preexec_fn=die_with_parent)
        if self.process.stdout.readline().strip() != "ready":
            raise AssertionError("the pixel watcher did not start")

    def changed_at(self, timeout=20):
        try:
            out, _ = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            stop(self.process)
            raise AssertionError("no picture appeared")
        return int(out.strip())


class StampedLog:
    """The program's standard error, each line stamped with its arrival."""

    def __init__(self, stream):
        self.stamps = {}
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for line in stream:
            self.stamps.setdefault(line.decode("utf-8", "replace").rstrip("\n"),
                                   time.monotonic_ns())


def one_start(desktop, argv, env, log_milestones):
    """Milliseconds from exec to each milestone and to the picture."""
    watch = PixelWatch(desktop)
    system_log = SystemLog(env)
    start = time.monotonic_ns()
    process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               preexec_fn=die_with_parent)
    log = StampedLog(process.stderr)
    try:
        picture = watch.changed_at()
    except AssertionError:
        raise AssertionError("%s showed no picture; its log: %s" % (argv[0], list(log.stamps)))
    finally:
        stop(process, signal.SIGTERM)
        stop(watch.process)
    log.thread.join(timeout=5)
    times = {"picture": (picture - start) / 1e6}
    if log_milestones:
        for line in MILESTONES:
            if line in log.stamps:
                times[line] = (log.stamps[line] - start) / 1e6
        for stage, at in system_log.timeline(process.pid).items():
            times[stage] = (at - start) / 1e6
    # The screen shows the window beneath again before the next start.
    return times


def camera_source(camera):
    """The GStreamer source element, with its properties, that reads `camera`."""
    if isinstance(camera, PluginCamera):
        return ["tavelinvcamsrc", "node=" + camera.node]
    return ["pipewiresrc", "target-object=" + camera.NODE,
            "stream-properties=props,media.type=Video,media.category=Capture,media.role=Camera"]


def reference_argv(camera):
    return (["gst-launch-1.0", "-q"] + camera_source(camera) +
            ["!", "videoflip", "method=horizontal-flip", "!", "videoscale", "!",
             "video/x-raw,width=1920,height=1080", "!", "videoconvert", "!", "ximagesink"])


class PortalCamera:
    """A PipeWire camera behind the real portal frontend, the program's answer stored as yes."""

    def __init__(self):
        from portal_rig import PortalRig
        self.rig = PortalRig(frontend=False, shortcuts=False, camera_access=True).__enter__()
        try:
            self.camera = PipeWireCamera(bus=self.rig.address)
            self.rig.env["XDG_RUNTIME_DIR"] = self.camera.runtime
            self.rig.store_camera_permission("", "yes")
            self.rig.start_frontend()
        except BaseException:
            self.close()
            raise

    def close(self):
        if getattr(self, "camera", None) is not None:
            self.camera.close()
        self.rig.__exit__(None, None, None)


def wait_for_beneath(desktop):
    deadline = time.monotonic() + 15
    while desktop.pixel(*CENTRE) != BENEATH:
        if time.monotonic() > deadline:
            raise AssertionError("the screen did not clear between starts")
        time.sleep(0.02)


def measure(desktop, kind, runs):
    if kind == "portal":
        holder = PortalCamera()
        camera = holder.camera
    else:
        holder = camera = PluginCamera("Tavelin Bench Camera") if kind == "plugin" \
            else PipeWireCamera("Tavelin Bench Camera")
    try:
        program_env = _DesktopWithCamera(desktop, camera).env
        reference_env = camera.program_env(desktop.env)
        results = {"program": [], "reference": []}
        # One start of each first, not counted: GStreamer builds its plugin registry then.
        for counted in [False] + [True] * runs:
            for side, argv, env in (("program", [PROGRAM], program_env),
                                    ("reference", reference_argv(camera), reference_env)):
                # A producer in PipeWire's provide mode may not serve a consumer that follows
                # another: each start gets a fresh one, offered before the clock runs.
                if kind != "plugin":
                    camera.vanish()
                    camera.plug()
                times = one_start(desktop, argv, env, side == "program")
                wait_for_beneath(desktop)
                if counted:
                    results[side].append(times)
        return results
    finally:
        holder.close()


def report(kind, results):
    print("\n%s camera, %d starts each; milliseconds from exec (median, fastest)" %
          (kind, len(results["program"])))
    for stage in STAGES:
        values = [times[stage] for times in results["program"] if stage in times]
        if values:
            print("  program   %-26s %7.0f %7.0f" % (stage, statistics.median(values),
                                                     min(values)))
    reference = [times["picture"] for times in results["reference"]]
    print("  reference %-26s %7.0f %7.0f" % ("picture", statistics.median(reference),
                                             min(reference)))
    ours = statistics.median(times["picture"] for times in results["program"])
    print("  program/reference (median picture)     %7.2f" % (ours / statistics.median(reference)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--cameras", default="plugin,pipewire,portal")
    args = parser.parse_args()
    with Desktop(BENEATH) as desktop:
        for kind in args.cameras.split(","):
            report(kind, measure(desktop, kind, args.runs))


if __name__ == "__main__":
    main()
