#include "platform/linux/application_bus/command_line.h"

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "platform/linux/application_bus/application_id.h"

namespace platform::linux_desktop {

namespace {

constexpr const char* usage =
    "usage: tavelin [--toggle | --quit]\n"
    "  (no option)  start Tavelin; where it runs, show how to reach it\n"
    "  --toggle     show or hide the overlay of the running Tavelin, or start it shown\n"
    "  --quit       quit the running Tavelin\n";

// The running program is reached in a moment; this bounds a program that hangs.
constexpr int callTimeoutMs = 5000;
// A program that has just taken the desktop takes its bus name a moment later.
constexpr gint64 nameWaitUs = 5 * G_USEC_PER_SEC;
constexpr gulong nameRetryUs = 100 * 1000;

[[noreturn]] void leave(int status, const std::string& line) {
    if (!line.empty())
        std::fprintf(stderr, "tavelin: %s\n", line.c_str());
    std::fflush(nullptr);
    std::_Exit(status);
}

bool nameNotYetOwned(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

// The call, answered; otherwise why not. With `patient`, a name not owned yet is asked again
// for a few seconds.
std::string call(GDBusConnection* bus, const char* method, GVariant* arguments, bool patient) {
    g_variant_ref_sink(arguments);
    const gint64 deadline = g_get_monotonic_time() + nameWaitUs;
    std::string failure;
    for (;;) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, applicationId, applicationObjectPath, applicationInterface, method, arguments,
            nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMs, nullptr, &error);
        if (reply) {
            g_variant_unref(reply);
            break;
        }
        const bool retry = patient && nameNotYetOwned(error) && g_get_monotonic_time() < deadline;
        if (!retry) {
            g_dbus_error_strip_remote_error(error);
            failure = error->message;
            g_error_free(error);
            break;
        }
        g_error_free(error);
        g_usleep(nameRetryUs);
    }
    g_variant_unref(arguments);
    return failure;
}

GVariant* noPlatformData() {
    return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
}

}  // namespace

Request requestFromArguments() {
    const auto& arguments = processArguments();
    if (arguments.size() <= 1)
        return Request::start;
    const std::string_view option = arguments[1];
    if (arguments.size() == 2) {
        if (option == "--toggle")
            return Request::toggle;
        if (option == "--quit")
            return Request::quit;
        if (option == "--help" || option == "-h") {
            std::fputs(usage, stdout);
            leave(0, "");
        }
    }
    std::fputs(usage, stderr);
    leave(2, "");
}

void passToRunningProgram(Request request) {
    if (request == Request::start)
        std::fputs("Tavelin already runs on this desktop; leaving it to that one.\n", stderr);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        const std::string reason = error->message;
        g_error_free(error);
        if (request == Request::start)
            leave(0, "");
        leave(1, "cannot reach the running Tavelin without a session bus: " + reason);
    }
    if (request == Request::start) {
        // The user started it again, from a launcher perhaps: the running one tells them how to
        // reach it. A courtesy; the launch leaves with success whatever the answer.
        call(bus, "Activate", g_variant_new("(@a{sv})", noPlatformData()), false);
        leave(0, "");
    }
    const char* action = request == Request::toggle ? "toggle" : "quit";
    const std::string failure = call(
        bus, "ActivateAction",
        g_variant_new("(s@av@a{sv})", action,
                      g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0), noPlatformData()),
        true);
    if (!failure.empty())
        leave(1, "the running Tavelin did not answer on the session bus: " + failure);
    leave(0, "");
}

void leaveAsNothingRuns() {
    leave(0, "Tavelin does not run on this desktop.");
}

}  // namespace platform::linux_desktop
