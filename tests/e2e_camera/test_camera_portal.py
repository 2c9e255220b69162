"""The camera through the desktop's camera portal: the real portal frontend on a private session
bus, a fake desktop backend answering its access dialog and its lockdown, and a PipeWire camera
on the same bus. Each test has a portal of its own, so that no stored answer leaks."""

import subprocess
import unittest

from camera_desktop import CameraDesktopTest
from cameras import PipeWireCamera
from desktop import wait_until
from launch_logs import answered, built
from portal_rig import PortalRig
from pipewire_restarts import PipeWireRestarts
from status_notifier import DBusTray

DIALOG = "Turn On Camera?"
# The portal knows a program outside any sandbox by the empty application id.
APP_ID = ""


class Portal:
    """The rig, and the camera on its bus; `prepare(rig)` runs before the frontend starts."""

    def __init__(self, prepare=None):
        self.prepare = prepare
        self.rig = PortalRig(frontend=False, shortcuts=False, camera_access=True)
        self.camera = None

    def __enter__(self):
        self.rig.__enter__()
        try:
            self.camera = PipeWireCamera(bus=self.rig.address)
            # The frontend hands out connections to this PipeWire.
            self.rig.env["XDG_RUNTIME_DIR"] = self.camera.runtime
            if self.prepare:
                self.prepare(self.rig)
            self.rig.start_frontend()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.camera is not None:
            self.camera.close()
        self.rig.__exit__(*exc)

    def objects(self, kind):
        """PipeWire's objects of a kind: id -> properties, as its command-line tool lists them."""
        listing = subprocess.run(["pw-cli", "ls", kind], env=self.camera.env,
                                 capture_output=True, text=True, timeout=30).stdout
        objects = {}
        for line in listing.splitlines():
            words = line.split()
            if line.startswith("\tid "):
                current = objects.setdefault(int(words[1].rstrip(",")), {})
            elif len(words) >= 3 and words[1] == "=":
                current[words[0]] = " ".join(words[2:]).strip('"')
        return objects

    def streams_through_portal(self):
        """For each camera stream: whether its connection is one the portal made."""
        clients = self.objects("Client")
        return [clients.get(int(node.get("client.id", -1)), {}).get("pipewire.access") ==
                "portal" for node in self.objects("Node").values()
                if node.get("media.class") == "Stream/Input/Video"]


class CameraPortalTest(CameraDesktopTest, PipeWireRestarts):
    def icon_pixels(self, program):
        icon = wait_until(program.tray_icon, "the tray icon")
        return self.desktop.pixels(icon.x, icon.y, icon.width, icon.height)

    def shows_picture_through_the_portal(self, portal, program):
        program.wait_for_overlay(viewable=True)
        self.wait_for_picture(0.12)
        # The program's one stream runs on the connection the portal made.
        self.assertEqual(portal.streams_through_portal(), [True])

    def test_never_asked_the_dialog_decides(self):
        with Portal(lambda rig: rig.set_camera_answer(True)) as portal, \
                self.launch(portal.camera) as program:
            program.wait_for_line("S1 sync done", 2)
            self.assertEqual(program.lines(), answered(True) + built(portal.camera.name))
            self.shows_picture_through_the_portal(portal, program)
            self.assertEqual(portal.rig.camera_dialogs(), [DIALOG])
            camera_icon = self.icon_pixels(program)

        with Portal(lambda rig: rig.set_camera_answer(False)) as portal, \
                self.launch(portal.camera) as program:
            program.wait_for_line("CAMERA_DENIED called")
            self.assertEqual(program.lines(), answered(False) + ["CAMERA_DENIED called"])
            self.assertEqual(portal.rig.camera_dialogs(), [DIALOG])
            wait_until(lambda: program.tray_icon() and self.icon_pixels(program) != camera_icon,
                       "the warning icon")
            self.assertIsNone(program.overlay())

    def test_a_stored_refusal_and_the_lockdown_deny_without_asking(self):
        cases = {
            "stored no": lambda rig: rig.store_camera_permission(APP_ID, "no"),
            "lockdown": lambda rig: rig.set_camera_disabled(True),
        }
        for case, prepare in cases.items():
            with self.subTest(case), Portal(prepare) as portal, \
                    self.launch(portal.camera) as program:
                program.wait_for_line("CAMERA_DENIED called")
                self.assertEqual(program.lines(),
                                 ["D4 starting camera flow", "CAMERA_DENIED called"])
                self.assertEqual(portal.rig.camera_dialogs(), [])
                self.assertIsNone(program.overlay())

    def test_a_stored_permission_shows_the_picture_at_once(self):
        with Portal(lambda rig: rig.store_camera_permission(APP_ID, "yes")) as portal, \
                self.launch(portal.camera) as program:
            program.wait_for_line("S1 sync done", 2)
            self.assertEqual(program.lines(),
                             ["D4 starting camera flow", "C0a authorized -> buildCamera"] +
                             built(portal.camera.name))
            self.shows_picture_through_the_portal(portal, program)
            self.assertEqual(portal.rig.camera_dialogs(), [])

    def test_a_portal_that_dies_with_the_dialog_open(self):
        """Back again, it is asked again and its answer counts; gone for good, the flow ends as
        a failure the tooltip explains, within the time the portal is given to return. The tray
        is a D-Bus one on the portal's bus, whose tooltip can be read."""
        for comes_back in (True, False):
            with self.subTest(comes_back=comes_back), \
                    Portal(lambda rig: rig.hold_camera_dialogs()) as portal, \
                    DBusTray(self.desktop, env=portal.rig.env) as tray:
                tray.start_host()
                with self.launch(portal.camera) as program:
                    tray.wait_for_item()
                    program.wait_for_line("C1 calling requestAccess")
                    wait_until(lambda: portal.rig.camera_dialogs() == [DIALOG], "the dialog")
                    portal.rig.stop_frontend()
                    if comes_back:
                        portal.rig.start_frontend()
                        wait_until(lambda: portal.rig.camera_dialogs() == [DIALOG, DIALOG],
                                   "the dialog asked again")
                        portal.rig.set_camera_answer(True)
                        portal.rig.release_camera_dialogs()
                        program.wait_for_line("S1 sync done", 2)
                        self.assertEqual(program.lines(),
                                         answered(True) + built(portal.camera.name))
                        self.shows_picture_through_the_portal(portal, program)
                    else:
                        wait_until(lambda: "CAMERA_DENIED called" in program.lines(),
                                   "the flow to fail", timeout=30)
                        self.assertEqual(program.lines(),
                                         answered(False) + ["CAMERA_DENIED called"])
                        wait_until(lambda: "did not come back" in tray.item_property("ToolTip"),
                                   lambda: "the reason in the tooltip: %s" %
                                   tray.item_property("ToolTip"))
                        self.assertIsNone(program.overlay())
    def test_a_hung_portal_is_waited_for_off_the_main_thread_and_not_gone_around(self):
        """A frontend that holds every call: the user's answers are the portal's, so the camera
        is not reached around it, and the flow ends as a failure the tooltip explains once the
        calls time out, while the program goes on answering its tray."""
        with Portal() as portal, DBusTray(self.desktop, env=portal.rig.env) as tray:
            tray.start_host()
            portal.rig.hang_frontend()
            with self.launch(portal.camera) as program:
                tray.wait_for_item()
                program.wait_for_line("C1 calling requestAccess")
                self.assertIn("Opacity", tray.menu_items())
                # Each call the portal holds is given up after 10 s.
                wait_until(lambda: "CAMERA_DENIED called" in program.lines(),
                           lambda: "the flow to fail; log so far: %r" % program.lines(),
                           timeout=90)
                self.assertEqual(program.lines(), answered(False) + ["CAMERA_DENIED called"])
                self.assertIn("does not answer", tray.item_property("ToolTip"))
                self.assertIsNone(program.overlay())

    def test_the_moving_picture_returns_by_itself_after_each_pipewire_restart(self):
        """The tray is a D-Bus one on the portal's bus, whose tooltip can be read."""
        with Portal(lambda rig: rig.store_camera_permission(APP_ID, "yes")) as portal, \
                DBusTray(self.desktop, env=portal.rig.env) as tray:
            tray.start_host()
            with self.launch(portal.camera) as program:
                tray.wait_for_item()
                self.restart_pipewire_under(program, portal.camera,
                                            tooltip=lambda: str(tray.item_property("ToolTip")))


if __name__ == "__main__":
    unittest.main()
