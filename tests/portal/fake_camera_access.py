"""A desktop's access-dialog and lockdown backend for the portal frontend, driven by the tests.

The dialog ("Turn On Camera?" for the camera portal) is answered as the test said, without
showing anything, or held open until the test answers; the lockdown's disable-camera is what the test set. The test reaches it on the
same bus, at CONTROL_PATH, and can ask which dialogs were shown."""

import sys

from gi.repository import Gio, GLib

BUS_NAME = "org.freedesktop.impl.portal.desktop.tavelintestcamera"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
CONTROL_PATH = "/org/tavelin/test/CameraAccess"
CONTROL_INTERFACE = "org.tavelin.test.CameraAccessControl"

INTERFACES = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.impl.portal.Access">
    <method name="AccessDialog">
      <arg type="o" name="handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="s" name="subtitle" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.impl.portal.Lockdown">
    <property name="disable-printing" type="b" access="readwrite"/>
    <property name="disable-save-to-disk" type="b" access="readwrite"/>
    <property name="disable-application-handlers" type="b" access="readwrite"/>
    <property name="disable-location" type="b" access="readwrite"/>
    <property name="disable-camera" type="b" access="readwrite"/>
    <property name="disable-microphone" type="b" access="readwrite"/>
    <property name="disable-sound-output" type="b" access="readwrite"/>
  </interface>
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
</node>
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
            invocation.return_value(GLib.Variant("(ua{sv})", (self.answer, {})))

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
                held.return_value(GLib.Variant("(ua{sv})", (self.answer, {})))
            self.held = []
            invocation.return_value(None)
        elif method == "SetCameraDisabled":
            (self.camera_disabled,) = args.unpack()
            invocation.return_value(None)
        elif method == "Dialogs":
            invocation.return_value(GLib.Variant("(as)", (self.dialogs,)))


def main():
    address = sys.argv[1]
    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    backend = Backend(connection)
    loop = GLib.MainLoop()
    connection.connect("closed", lambda *_: loop.quit())

    def acquired(*_):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(connection, BUS_NAME, Gio.BusNameOwnerFlags.NONE, acquired,
                                   lambda *_: loop.quit())
    assert backend
    loop.run()


if __name__ == "__main__":
    main()
