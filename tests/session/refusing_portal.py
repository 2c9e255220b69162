"""A desktop portal backend that refuses everything, as foreign_machine.sh installs it: every
access dialog is answered no, every global-shortcuts session is refused, and the lockdown
disables the camera. Started by the bus it is activated on."""

from gi.repository import Gio, GLib

BUS_NAME = "org.freedesktop.impl.portal.desktop.refusing"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
# The answer of a request the user cancelled.
CANCELLED = 1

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
  <interface name="org.freedesktop.impl.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
""")


def refuse(connection, sender, path, interface, method, args, invocation):
    invocation.return_value(GLib.Variant("(ua{sv})", (CANCELLED, {})))


def get_property(connection, sender, path, interface, name):
    if name == "version":
        return GLib.Variant("u", 1)
    return GLib.Variant("b", True)


def main():
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    for interface in INTERFACES.interfaces:
        connection.register_object(PORTAL_PATH, interface, refuse, get_property, None)
    loop = GLib.MainLoop()
    connection.connect("closed", lambda *_: loop.quit())
    Gio.bus_own_name_on_connection(connection, BUS_NAME, Gio.BusNameOwnerFlags.NONE, None,
                                   lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
