"""Starting where the program cannot go on (no usable display, the display lost while starting) or
meets hostile input (icon files), and what standard error carries meanwhile."""

import functools
import os
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest
import zlib

from desktop import Desktop, stop, wait_until
from desktop_case import DesktopTestCase
from program import (PROGRAM, Program, as_started_by_a_desktop, assert_library_talk_logged,
                     only_system_lines, private_runtime_dir)

BENEATH = (90, 90, 90)
QUIT = ["Down", "Down", "Down", "Return"]


def free_display():
    """A display number no X server answers on."""
    for number in range(900, 1000):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and \
                not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number
    raise AssertionError("no free display number")


def darkest(rows):
    return min(min(pixel) for row in rows for pixel in row)


def bind_socket(path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as listener:
        listener.bind(path)


def write_png(path, width, height):
    """An opaque white RGBA picture."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    row = b"\0" + b"\xff" * (width * 4)
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n")
        file.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        file.write(chunk(b"IDAT", zlib.compress(row * height, 1)))
        file.write(chunk(b"IEND", b""))


class UnusableDisplayTest(unittest.TestCase):
    def run_program(self, display, wayland_display=None):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        if display is not None:
            env["DISPLAY"] = display
        if wayland_display is not None:
            env["WAYLAND_DISPLAY"] = wayland_display
        result = subprocess.run([PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, timeout=60,
                                preexec_fn=as_started_by_a_desktop)
        return result.returncode, result.stderr.decode(errors="replace").splitlines()

    def test_without_a_usable_display_one_line_names_the_variable_to_set(self):
        # The tray is an X11 client under either backend: DISPLAY is the one that applies, and
        # with neither variable set the line names both.
        for name, display, wayland_display, named in (
                ("neither set", None, None, ["DISPLAY", "WAYLAND_DISPLAY"]),
                ("only WAYLAND_DISPLAY", None, "wayland-97", ["DISPLAY", "XWayland"]),
                ("no server", free_display(), None, ["DISPLAY"]),
                ("garbage", "not a display\nat all", None, ["DISPLAY"])):
            with self.subTest(display=name):
                status, lines = self.run_program(display, wayland_display)
                self.assertEqual(status, 1, lines)
                self.assertEqual(len(lines), 1, lines)
                for variable in named:
                    self.assertIn(variable, lines[0])


class DisplayLostTest(unittest.TestCase):
    def test_a_display_lost_while_starting_or_later_ends_with_status_1_and_no_stray_text(self):
        for moment in (0.05, 0.1, 0.3, "streaming"):
            with self.subTest(moment=moment), Desktop(BENEATH) as desktop, \
                    Program(desktop) as program:
                if moment == "streaming":
                    program.wait_for_overlay(viewable=True)
                else:
                    time.sleep(moment)
                stop(desktop.xvfb, signal.SIGKILL)
                self.assertEqual(program.wait_for_exit(), 1, program.lines())
                lines = program.lines()
                # At most one line of the program's own about the display, and last.
                if lines and lines[-1].startswith("tavelin: "):
                    self.assertIn("DISPLAY", lines[-1])
                    lines = lines[:-1]
                only_system_lines(self, lines)


class DesktopStartTest(DesktopTestCase):
    DESKTOP = functools.partial(Desktop, BENEATH)

    def launch_from(self, make_icon=None, **options):
        """The program started from a directory of its own, holding what `make_icon` puts at
        the icon's path."""
        directory = tempfile.TemporaryDirectory(prefix="tavelin-e2e-icon-")
        self.addCleanup(directory.cleanup)
        if make_icon:
            make_icon(os.path.join(directory.name, "kestro_logo.png"))
        program = Program(self.desktop, program_dir=directory.name, **options)
        self.addCleanup(program.close)
        program.wait_for_line("B6 camera flow complete")
        return program

    def icon_pixels(self, program):
        icon = wait_until(program.tray_icon, "the tray icon")
        return self.desktop.pixels(icon.x, icon.y, icon.width, icon.height)

    def drawn_icon(self, program):
        """The icon once the tray has drawn it and two grabs in a row agree: while the tray
        embeds it, a grab can catch the panel and half an icon."""
        grabs = []

        def settled():
            if not program.tray_icon():
                return None
            grabs.append(self.icon_pixels(program))
            return (len(grabs) > 1 and grabs[-1] == grabs[-2] and darkest(grabs[-1]) < 64
                    and grabs[-1])
        return wait_until(settled, "the tray icon to be drawn")

    def test_an_icon_file_that_is_no_regular_file_or_too_large_gives_the_camera_symbol(self):
        without_file = self.launch_from()
        symbol = self.drawn_icon(without_file)
        without_file.close()
        for name, make in (("fifo", os.mkfifo), ("socket", bind_socket),
                           ("4096x4096", lambda path: write_png(path, 4096, 4096))):
            with self.subTest(icon=name):
                program = self.launch_from(make)
                try:
                    wait_until(lambda: program.tray_icon() and self.icon_pixels(program) == symbol,
                               "the camera symbol in the tray")
                finally:
                    # One instance per desktop: the next case's program must not find this one.
                    program.close()

    def test_without_a_session_bus_nothing_is_spawned_and_the_tray_still_works(self):
        # No bus address (an empty one is none) and no bus in the runtime directory; a
        # dbus-launch in the search path tells whether anything tried to start a bus.
        tools = tempfile.TemporaryDirectory(prefix="tavelin-e2e-tools-")
        self.addCleanup(tools.cleanup)
        spawned = os.path.join(tools.name, "spawned")
        launcher = os.path.join(tools.name, "dbus-launch")
        with open(launcher, "w", encoding="ascii") as script:
            script.write('#!/bin/sh\necho "$@" >> "%s"\nexit 1\n' % spawned)
        os.chmod(launcher, 0o755)
        runtime = private_runtime_dir(self)
        program = self.launch_from(extra_env={"PATH": tools.name + ":" + os.environ["PATH"],
                                              "DBUS_SESSION_BUS_ADDRESS": "",
                                              "XDG_RUNTIME_DIR": runtime})
        self.drawn_icon(program)
        program.choose_in_menu(*QUIT)
        self.assertEqual(program.wait_for_exit(), 0)
        self.assertFalse(os.path.exists(spawned), "dbus-launch was started")

    def test_standard_error_carries_the_system_lines_only_while_qt_and_glib_talk(self):
        runtime = private_runtime_dir(self)
        program = self.launch_from(extra_env={"QT_LOGGING_RULES": "*.debug=true",
                                              "G_MESSAGES_DEBUG": "all",
                                              "XDG_RUNTIME_DIR": runtime})
        program.choose_in_menu(*QUIT)
        self.assertEqual(program.wait_for_exit(), 0)
        only_system_lines(self, program.lines())
        assert_library_talk_logged(self, runtime, "Qt")


if __name__ == "__main__":
    unittest.main()
