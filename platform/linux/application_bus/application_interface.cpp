#include "platform/linux/application_bus/application_interface.h"

#include <gio/gio.h>

#include "platform/backend.h"
#include "platform/desktop.h"
#include "platform/linux/application_bus/application_id.h"
#include "platform/linux/session_bus/session_bus.h"
#include "platform/linux/tray/ways_in.h"

namespace platform::linux_desktop {

namespace {

// Open, the interface's third method, is left out: the program opens no files, and the bus
// answers a call to it as an unknown method.
constexpr const char* interfaceXml = R"(
<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate">
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="ActivateAction">
      <arg type="s" name="action_name" direction="in"/>
      <arg type="av" name="parameter" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
</node>)";

// Made once, never freed: the process ends through exitProcess.
struct Exported {
    GDBusConnection* connection = nullptr;
    GActionGroup* actions = nullptr;
    guint actionsId = 0;
    guint objectId = 0;
};

Exported& exported() {
    static auto* instance = new Exported;
    return *instance;
}

void flushedThenQuit(GObject* connection, GAsyncResult* result, gpointer) {
    g_dbus_connection_flush_finish(G_DBUS_CONNECTION(connection), result, nullptr);
    Application::sharedApplication().terminate();
}

// The caller's reply is queued once the action returns, and the process ends only after it has
// been sent: a key binding's command then ends with success rather than a lost connection.
void quitOnceAnswered(GSimpleAction*, GVariant*, gpointer) {
    g_idle_add(
        [](gpointer) -> gboolean {
            g_dbus_connection_flush(exported().connection, nullptr, flushedThenQuit, nullptr);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

// The hot key's action, whether or not the desktop granted the key: what the menu's toggle does.
void toggle(GSimpleAction*, GVariant*, gpointer) {
    backend::deliverRequestedHotKeysPressed();
}

GActionGroup* makeActions() {
    static const GActionEntry entries[] = {
        {"toggle", toggle, nullptr, nullptr, nullptr, {0, 0, 0}},
        {"quit", quitOnceAnswered, nullptr, nullptr, nullptr, {0, 0, 0}},
    };
    GSimpleActionGroup* group = g_simple_action_group_new();
    g_action_map_add_action_entries(G_ACTION_MAP(group), entries, G_N_ELEMENTS(entries), nullptr);
    return G_ACTION_GROUP(group);
}

// The action's parameter as the caller gave it (an array of none or one), if it is of the type
// the action takes; false otherwise.
bool actionParameter(GActionGroup* actions, const char* name, GVariant* given,
                     GVariant** parameter) {
    const GVariantType* type = g_action_group_get_action_parameter_type(actions, name);
    const gsize count = g_variant_n_children(given);
    *parameter = nullptr;
    if (!type)
        return count == 0;
    if (count != 1)
        return false;
    GVariant* boxed = g_variant_get_child_value(given, 0);
    GVariant* value = g_variant_get_variant(boxed);
    g_variant_unref(boxed);
    if (!g_variant_is_of_type(value, type)) {
        g_variant_unref(value);
        return false;
    }
    *parameter = value;
    return true;
}

void activateAction(GVariant* arguments, GDBusMethodInvocation* invocation) {
    GActionGroup* actions = exported().actions;
    const char* name = nullptr;
    GVariant* given = nullptr;
    g_variant_get(arguments, "(&s@av@a{sv})", &name, &given, nullptr);
    if (!g_action_group_has_action(actions, name)) {
        g_variant_unref(given);
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "Tavelin has no action named '%s'", name);
        return;
    }
    GVariant* parameter = nullptr;
    const bool fits = actionParameter(actions, name, given, &parameter);
    g_variant_unref(given);
    if (!fits) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "Wrong parameter for the action '%s'", name);
        return;
    }
    g_action_group_activate_action(actions, name, parameter);
    if (parameter)
        g_variant_unref(parameter);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                GVariant* arguments, GDBusMethodInvocation* invocation, gpointer) {
    if (g_str_equal(method, "ActivateAction")) {
        activateAction(arguments, invocation);
        return;
    }
    noticeWaysIn();
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void unexport(GDBusConnection* connection) {
    auto& state = exported();
    if (state.actionsId)
        g_dbus_connection_unexport_action_group(connection, state.actionsId);
    if (state.objectId)
        g_dbus_connection_unregister_object(connection, state.objectId);
    state.actionsId = 0;
    state.objectId = 0;
}

// Objects go on the path before the name is ours, so a caller who sees the name finds them.
void busAcquired(GDBusConnection* connection, const gchar*, gpointer) {
    auto& state = exported();
    // A bus that goes away must not end the program, as it would by default.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    state.connection = connection;
    if (!state.actions)
        state.actions = makeActions();
    GError* error = nullptr;
    state.actionsId = g_dbus_connection_export_action_group(connection, applicationObjectPath,
                                                            state.actions, &error);
    if (!state.actionsId) {
        g_warning("cannot export the application's actions: %s", error->message);
        g_clear_error(&error);
    }
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interfaceXml, nullptr);
    static const GDBusInterfaceVTable table = {methodCall, nullptr, nullptr, {}};
    state.objectId = g_dbus_connection_register_object(
        connection, applicationObjectPath,
        g_dbus_node_info_lookup_interface(node, applicationInterface), &table, nullptr, nullptr,
        &error);
    if (!state.objectId) {
        g_warning("cannot export %s: %s", applicationInterface, error->message);
        g_clear_error(&error);
    }
}

void nameLost(GDBusConnection* connection, const gchar* name, gpointer) {
    // No connection: no session bus, and the program runs without one.
    if (!connection)
        return;
    g_warning("another program holds %s on the session bus", name);
    unexport(connection);
}

}  // namespace

// GIO answers on the main thread's default GLib context, which Qt's event loop runs on Linux.
void exportApplicationInterface() {
    // Without a session bus there is nothing to ask; asking would have the bus library launch a
    // bus of its own.
    if (!hasSessionBus())
        return;
    g_bus_own_name(G_BUS_TYPE_SESSION, applicationId, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                   busAcquired, nullptr, nameLost, nullptr, nullptr);
}

}  // namespace platform::linux_desktop
