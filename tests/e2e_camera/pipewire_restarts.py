"""What a PipeWire camera's services restarting under the program looks like from outside: the
helpers that stop and start them, and the checks a test class mixes in."""

import os

from desktop import SCREEN_HEIGHT, SCREEN_WIDTH, stop, wait_until
from picture import POINTS

# Just inside the mirrored noise corner of the bars, which changes with every camera frame, at
# its inner edge, where the vignette lets most of the picture through.
NOISE = (SCREEN_WIDTH // 4 - 4, SCREEN_HEIGHT * 3 // 4 + 2)
MISSING = "no picture while PipeWire is not running"


def descriptors(program):
    return len(os.listdir("/proc/%d/fd" % program.process.pid))


def resident_kib(program):
    with open("/proc/%d/status" % program.process.pid, encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def stop_services(camera):
    """The camera, the session manager and PipeWire stop, as on an upgrade of the user's
    services."""
    stop(camera.producer)
    for name in ("wireplumber", "pipewire"):
        for process in camera.processes:
            if process.args[0] == name:
                stop(process)


def start_services(camera):
    camera.run("pipewire")
    wait_until(lambda: os.path.exists(os.path.join(camera.runtime, "pipewire-0")), "PipeWire")
    camera.run("wireplumber")
    camera.plug()


class PipeWireRestarts:
    """For a CameraDesktopTest."""

    def shows_a_picture(self):
        return all(max(abs(a - b) for a, b in zip(self.desktop.pixel(*point), self.BENEATH)) > 8
                   for point in POINTS)

    def wait_for_motion(self):
        """The picture changes: five different shades in the noise corner, however fast."""
        seen = set()

        def moved():
            seen.add(self.desktop.pixel(*NOISE))
            return len(seen) >= 5

        wait_until(moved, "the camera's picture to move")

    def restart_pipewire_under(self, program, camera, rounds=5, tooltip=None):
        """Restarts the camera's services `rounds` times while the picture shows: each time the
        picture goes, and the moving picture returns by itself, with no line in the log and
        nothing kept from one round to the next. `tooltip`, when given, reads the tray's tooltip,
        which says why there is no picture while PipeWire is down."""
        program.wait_for_launch()
        self.wait_for_picture(0.12)
        self.wait_for_motion()
        launched = program.lines()
        before = None
        for restart in range(rounds):
            with self.subTest(restart=restart):
                stop_services(camera)
                wait_until(lambda: not self.shows_a_picture(), "the camera's picture to go")
                if tooltip:
                    wait_until(lambda: MISSING in tooltip(),
                               lambda: "the tooltip to say why: %s" % tooltip())
                start_services(camera)
                wait_until(self.shows_a_picture, "the camera's picture to return")
                self.wait_for_motion()
                if tooltip:
                    wait_until(lambda: MISSING not in tooltip(), "the tooltip without the reason")
                # The first round fills whatever caches the libraries keep.
                if before is None:
                    before = (descriptors(program), resident_kib(program))
        self.assertEqual(program.lines(), launched)
        self.assertEqual(descriptors(program), before[0])
        self.assertLess(resident_kib(program) - before[1], 8 * 1024)
