"""A desktop's access-dialog and lockdown backend for the portal frontend, driven by the tests.

The dialog ("Turn On Camera?" for the camera portal) is answered as the test said, without
showing anything, or held open until the test answers; the lockdown's disable-camera is what the test set. The test reaches it on the
same bus, at CONTROL_PATH, and can ask which dialogs were shown."""

from gi.repository import GLib

from portal_backend import ACCESS, LOCKDOWN, PORTAL_PATH, interfaces, respond, serve

BUS_NAME = "org.freedesktop.impl.portal.desktop.tavelintestcamera"
CONTROL_PATH = "/org/tavelin/test/CameraAccess"
CONTROL_INTERFACE = "org.tavelin.test.CameraAccessControl"

INTERFACES = interfaces(ACCESS, LOCKDOWN, """
  <interface name="org.tavelin.test.CameraAccessControl">
    <!-- 0 grants, 1 refuses -->
    <method name="SetAnswer">
      <arg type="u" name="response" direction="in"/>
    </method>
    <!-- dialogs stay open, as while the user reads them -->
    <method name="Hold"/>
    <!-- answers the open dialogs, and those to come, with the answer set -->
    <method name="Release"/>
    <method name="SetCameraDisabled">
      <arg type="b" name="disabled" direction="in"/>
    </method>
    <!-- the titles of the dialogs shown so far -->
    <method name="Dialogs">
      <arg type="as" name="titles" direction="out"/>
    </method>
  </interface>
""")


class Backend:
    def __init__(self, connection):
        self.answer = 0
        self.camera_disabled = False
        self.dialogs = []
        self.holding = False
        self.held = []
        connection.register_object(
            PORTAL_PATH, INTERFACES.lookup_interface("org.freedesktop.impl.portal.Access"),
            self.access_call, None, None)
        connection.register_object(
            PORTAL_PATH, INTERFACES.lookup_interface("org.freedesktop.impl.portal.Lockdown"),
            None, self.get_lockdown, None)
        connection.register_object(CONTROL_PATH, INTERFACES.lookup_interface(CONTROL_INTERFACE),
                                   self.control_call, None, None)

    def access_call(self, connection, sender, path, interface, method, args, invocation):
        _, _, _, title, _, _, _ = args.unpack()
        self.dialogs.append(title)
        if self.holding:
            self.held.append(invocation)
        else:
            respond(invocation, self.answer)

    def get_lockdown(self, connection, sender, path, interface, name):
        return GLib.Variant("b", self.camera_disabled if name == "disable-camera" else False)

    def control_call(self, connection, sender, path, interface, method, args, invocation):
        if method == "SetAnswer":
            (self.answer,) = args.unpack()
            invocation.return_value(None)
        elif method == "Hold":
            self.holding = True
            invocation.return_value(None)
        elif method == "Release":
            self.holding = False
            for held in self.held:
                respond(held, self.answer)
            self.held = []
            invocation.return_value(None)
        elif method == "SetCameraDisabled":
            (self.camera_disabled,) = args.unpack()
            invocation.return_value(None)
        elif method == "Dialogs":
            invocation.return_value(GLib.Variant("(as)", (self.dialogs,)))


if __name__ == "__main__":
    serve(BUS_NAME, Backend)
