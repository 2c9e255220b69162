"""What the whole-process benchmarks share: the CPU time and peak memory of processes measured
side by side over the same seconds, and one table that sets one side beside the other."""

import argparse
import os
import time

TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of every thread of the process so far."""
    with open("/proc/%d/stat" % pid, encoding="ascii") as stat:
        # Fields 14 and 15 (utime, stime), counted after the command name, which may hold spaces.
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS_PER_SECOND


def peak_mib(pid):
    """The process's resident high-water mark since it started."""
    with open("/proc/%d/status" % pid, encoding="ascii") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    raise AssertionError("no peak memory for process %d" % pid)


def timing(doc, seconds, warm_up, measured="measured time",
           warm_up_help="seconds both run before the measurement"):
    """The seconds to measure and to warm up beforehand, from the command line of the benchmark
    whose docstring is `doc`."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    parser.add_argument("--seconds", type=int, default=seconds,
                        help="%s (default %d)" % (measured, seconds))
    parser.add_argument("--warm-up", type=float, default=warm_up,
                        help="%s (default %g)" % (warm_up_help, warm_up))
    arguments = parser.parse_args()
    return arguments.seconds, arguments.warm_up


class Side:
    """The processes of one side, by role: each one's share of a core over the measured time
    (in `cpu`, with the sum of them all under `total` where given) and the peak memory of the
    one in `peak_role`."""

    def __init__(self, pids, peak_role, total=None):
        self.pids = pids
        self.peak_role = peak_role
        self.total = total
        self.cpu = {}
        self.peak = 0.0

    def sample(self):
        return {role: cpu_seconds(pid) for role, pid in self.pids.items()}

    def finish(self, before, wall):
        after = self.sample()
        self.cpu = {role: 100 * (after[role] - before[role]) / wall for role in self.pids}
        if self.total:
            self.cpu[self.total] = sum(self.cpu.values())
        self.peak = peak_mib(self.pids[self.peak_role])


def measure_side_by_side(sides, seconds):
    """Lets every side run for the same `seconds` and fills in what each spent meanwhile."""
    before = [side.sample() for side in sides]
    start = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - start
    for side, sampled in zip(sides, before):
        side.finish(sampled, wall)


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
