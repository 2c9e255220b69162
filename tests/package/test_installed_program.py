"""The program as its Debian package installs it, unpacked into a scratch root whose bin/ is in
the search path: started by its bare command name, as a shell or a desktop launcher starts it."""

import os
import subprocess
import unittest

from camera_desktop import CameraDesktopTest
from cameras import PluginCamera
from program import as_started_by_a_desktop

ROOT = os.environ.get("TAVELIN_PACKAGE_ROOT", "")
# Menu rows from the top: the toggle, the opacity row, Quit (separators are skipped).
QUIT = ["Down", "Down", "Down", "Return"]


class InstalledProgramTest(CameraDesktopTest):
    def test_shows_the_overlay_hides_it_on_the_hot_key_and_quits_from_the_menu(self):
        with PluginCamera() as camera, self.launch(camera) as program:
            program.wait_for_overlay(viewable=True)
            self.wait_for_picture(0.12)

            # The command started the installed program by its full path, beside its icon.
            with open("/proc/%d/cmdline" % program.process.pid, "rb") as cmdline:
                started_as = cmdline.read().split(b"\0")[0].decode()
            program_dir = os.path.join(ROOT, "usr", "libexec", "tavelin")
            self.assertEqual(os.path.dirname(started_as), program_dir)
            self.assertTrue(os.path.isfile(os.path.join(program_dir, "kestro_logo.png")))
            self.assertEqual(os.readlink("/proc/%d/exe" % program.process.pid),
                             os.path.join(program_dir, "tavelin"))

            self.desktop.xdotool("key", "super+alt+g")
            program.wait_for_line("S0 sync on=false ready=true busy=false")
            program.wait_for_overlay(viewable=False)

            program.choose_in_menu(*QUIT)
            self.assertEqual(program.wait_for_exit(), 0)
            self.assertEqual(program.lines()[-1], "WILL_TERMINATE")

    def test_the_desktop_entrys_actions_start_toggle_and_quit_it(self):
        """The actions' commands, as the desktop entry gives them (check-package.sh reads them
        from it), by their bare command name."""
        with PluginCamera() as camera, self.launch(camera, arguments=["--toggle"]) as program:
            program.wait_for_overlay(viewable=True)
            self.wait_for_picture(0.12)

            def run(*arguments):
                result = subprocess.run(["tavelin"] + list(arguments), env=program.desktop.env,
                                        capture_output=True, text=True, timeout=60,
                                        preexec_fn=as_started_by_a_desktop)
                self.assertEqual((result.returncode, result.stderr), (0, ""))

            run("--toggle")
            program.wait_for_line("S0 sync on=false ready=true busy=false")
            program.wait_for_overlay(viewable=False)
            run("--quit")
            self.assertEqual(program.wait_for_exit(), 0)
            self.assertEqual(program.lines()[-1], "WILL_TERMINATE")


if __name__ == "__main__":
    unittest.main()
