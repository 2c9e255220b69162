"""A desktop's global-shortcuts backend for the portal frontend, driven by the tests.

It accepts every session, answers each BindShortcuts by the preferred trigger of its first
shortcut (accepted unless the test set another answer), remembers the bindings, and emits
Activated when the test asks. The test reaches it on the same bus, at CONTROL_PATH."""

from gi.repository import GLib

from portal_backend import GLOBAL_SHORTCUTS, PORTAL_PATH, interfaces, published, respond, serve

BUS_NAME = "org.freedesktop.impl.portal.desktop.tavelintest"
CONTROL_PATH = "/org/tavelin/test/GlobalShortcuts"
CONTROL_INTERFACE = "org.tavelin.test.GlobalShortcutsControl"

INTERFACES = interfaces(GLOBAL_SHORTCUTS, published("org.freedesktop.impl.portal.Session"), """
  <interface name="org.tavelin.test.GlobalShortcutsControl">
    <method name="SetAnswer">
      <arg type="s" name="trigger" direction="in"/>
      <arg type="u" name="response" direction="in"/>
    </method>
    <!-- session, shortcut id, description, preferred trigger, the answer given -->
    <method name="Bindings">
      <arg type="a(osssu)" name="bindings" direction="out"/>
    </method>
    <method name="ClosedSessions">
      <arg type="ao" name="sessions" direction="out"/>
    </method>
    <method name="Activate">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="shortcut_id" direction="in"/>
    </method>
  </interface>
""")


class Backend:
    def __init__(self, connection):
        self.connection = connection
        self.answers = {}
        self.bindings = []
        self.closed = []
        self.session_registrations = {}
        self.timestamp = 0
        connection.register_object(PORTAL_PATH, INTERFACES.lookup_interface(
            "org.freedesktop.impl.portal.GlobalShortcuts"), self.portal_call, self.get_version,
            None)
        connection.register_object(CONTROL_PATH, INTERFACES.lookup_interface(CONTROL_INTERFACE),
                                   self.control_call, None, None)

    def get_version(self, *_):
        return GLib.Variant("u", 1)

    def portal_call(self, connection, sender, path, interface, method, args, invocation):
        if method == "CreateSession":
            _, session, _, _ = args.unpack()
            self.session_registrations[session] = connection.register_object(
                session, INTERFACES.lookup_interface("org.freedesktop.impl.portal.Session"),
                self.session_call, self.get_version, None)
            respond(invocation, 0)
        elif method == "BindShortcuts":
            _, session, shortcuts, _, _ = args.unpack()
            trigger = shortcuts[0][1].get("preferred_trigger", "") if shortcuts else ""
            response = self.answers.get(trigger, 0)
            for shortcut_id, properties in shortcuts:
                self.bindings.append((session, shortcut_id, properties.get("description", ""),
                                      properties.get("preferred_trigger", ""), response))
            bound = [(shortcut_id, {
                "description": GLib.Variant("s", properties.get("description", "")),
                "trigger_description": GLib.Variant("s", properties.get("preferred_trigger", "")),
            }) for shortcut_id, properties in shortcuts]
            results = {"shortcuts": GLib.Variant("a(sa{sv})", bound)} if response == 0 else {}
            respond(invocation, response, results)
        elif method == "ListShortcuts":
            respond(invocation, 0)

    def session_call(self, connection, sender, path, interface, method, args, invocation):
        self.closed.append(path)
        connection.unregister_object(self.session_registrations.pop(path))
        invocation.return_value(None)

    def control_call(self, connection, sender, path, interface, method, args, invocation):
        if method == "SetAnswer":
            trigger, response = args.unpack()
            self.answers[trigger] = response
            invocation.return_value(None)
        elif method == "Bindings":
            invocation.return_value(GLib.Variant("(a(osssu))", (self.bindings,)))
        elif method == "ClosedSessions":
            invocation.return_value(GLib.Variant("(ao)", (self.closed,)))
        elif method == "Activate":
            session, shortcut_id = args.unpack()
            self.timestamp += 1
            # Activated and its release, as a desktop sends for one press.
            for signal in ("Activated", "Deactivated"):
                connection.emit_signal(None, PORTAL_PATH,
                                       "org.freedesktop.impl.portal.GlobalShortcuts", signal,
                                       GLib.Variant("(osta{sv})",
                                                    (session, shortcut_id, self.timestamp, {})))
            invocation.return_value(None)


if __name__ == "__main__":
    serve(BUS_NAME, Backend)
