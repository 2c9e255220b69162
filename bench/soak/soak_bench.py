"""The real program kept busy for a long while: its resources at the start and at the end.

The program runs on a virtual 1920x1080 desktop (Xvfb, picom, trayer) with the test plugin's
camera (1280x720 YUY2, 30 fps). Throughout, the hot key toggles the overlay every half second,
and another application takes the camera and lets it go again every few seconds, so the overlay
hides and comes back and the capture session stops and starts. Resident memory, open file
descriptors and threads are sampled once the program is up and warmed, every minute, and at the
end; the report gives the end against the start. Run through run.sh beside this file."""

import os
import time

from camera_desktop import launch
from cameras import PluginCamera
from desktop import Desktop, stop
from side_by_side import timing

BENEATH = (40, 80, 144)
TOGGLE_INTERVAL = 0.5
BUSY_INTERVAL = 5.0


def resources(pid):
    """Resident MiB, open descriptors and threads of the process now."""
    with open("/proc/%d/status" % pid, encoding="ascii") as status:
        fields = dict(line.split(":", 1) for line in status.read().splitlines())
    rss = int(fields["VmRSS"].split()[0]) / 1024
    threads = int(fields["Threads"])
    descriptors = len(os.listdir("/proc/%d/fd" % pid))
    return rss, descriptors, threads


def soak(seconds, warm_up):
    samples = []
    toggles = busy_cycles = 0
    with Desktop(BENEATH) as desktop, PluginCamera("Tavelin Soak Camera") as camera, \
            launch(desktop, camera) as program:
        program.wait_for_line("B6 camera flow complete")
        program.wait_for_overlay(viewable=True)
        time.sleep(warm_up)
        pid = program.process.pid
        start = time.monotonic()
        samples.append((0.0, resources(pid)))
        next_sample = start + 60
        next_busy = start + BUSY_INTERVAL
        holder = None
        while time.monotonic() - start < seconds:
            desktop.xdotool("key", "super+alt+g")
            toggles += 1
            now = time.monotonic()
            if now >= next_busy:
                if holder is None:
                    holder = camera.take()
                else:
                    stop(holder)
                    holder = None
                    busy_cycles += 1
                next_busy = now + BUSY_INTERVAL
            if now >= next_sample:
                samples.append((now - start, resources(pid)))
                next_sample = now + 60
            if program.process.poll() is not None:
                raise AssertionError("the program ended during the soak: %r" % program.lines()[-5:])
            time.sleep(TOGGLE_INTERVAL)
        if holder is not None:
            stop(holder)
            busy_cycles += 1
        time.sleep(1)  # the last toggle and release taken
        samples.append((time.monotonic() - start, resources(pid)))
        syncs = len(program.sync_lines()) // 2
    return samples, toggles, busy_cycles, syncs


def report(samples, toggles, busy_cycles, syncs):
    print("Soak: %d hot-key toggles, %d busy/free cycles, %d syncs in %.0f s" %
          (toggles, busy_cycles, syncs, samples[-1][0]))
    print("%8s %10s %8s %8s" % ("second", "RSS MiB", "fds", "threads"))
    for second, (rss, descriptors, threads) in samples:
        print("%8.0f %10.1f %8d %8d" % (second, rss, descriptors, threads))
    (_, (rss0, fd0, th0)), (_, (rss1, fd1, th1)) = samples[0], samples[-1]
    print("end/start: RSS %.3f, fds %.3f, threads %.3f" % (rss1 / rss0, fd1 / fd0, th1 / th0))


def main():
    seconds, warm_up = timing(__doc__, 600, 5.0, "soak time",
                              "seconds the program runs before the first sample")
    report(*soak(seconds, warm_up))


if __name__ == "__main__":
    main()
