"""Launch beside a D-Bus tray whose panel answers, and beside one that has hung: its watcher and
notification service hold every call unanswered and announce a new host every 200 ms. The clock
runs from just before exec until the launch has ended (the busy flag's first report synced, read
from the program's standard error every 10 ms), N starts of each on the same virtual desktop
(Xvfb, picom, trayer) with the test plugin's camera. Prints the medians and their ratio. Run
through hung_panel.sh beside this file."""

import argparse
import statistics
import time

from camera_desktop import _DesktopWithCamera
from cameras import PluginCamera
from desktop import Desktop, wait_until
from program import Program
from status_notifier import DBusTray

BENEATH = (40, 80, 144)


def launched(lines):
    return "KVO busy=false" in lines and "S1 sync done" in lines[lines.index("KVO busy=false"):]


def launch_seconds(desktop, camera, hung):
    with DBusTray(desktop) as tray:
        tray.start_host(hung=hung)
        started = time.monotonic()
        with Program(_DesktopWithCamera(desktop, camera)) as program:
            wait_until(lambda: launched(program.lines()), "the launch", timeout=120,
                       interval=0.01)
            return time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    runs = parser.parse_args().runs
    with Desktop(BENEATH) as desktop, PluginCamera() as camera:
        times = {False: [], True: []}
        for _ in range(runs):
            for hung in (False, True):
                times[hung].append(launch_seconds(desktop, camera, hung))
    answering, hung = statistics.median(times[False]), statistics.median(times[True])
    print("launch beside an answering panel: median %.3f s (%s)" % (
        answering, ", ".join("%.3f" % t for t in times[False])))
    print("launch beside a hung panel:       median %.3f s (%s)" % (
        hung, ", ".join("%.3f" % t for t in times[True])))
    print("ratio hung / answering: %.2f" % (hung / answering))


if __name__ == "__main__":
    main()
