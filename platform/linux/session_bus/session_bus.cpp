#include "platform/linux/session_bus/session_bus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

namespace platform::linux_desktop {

namespace {

// An address every D-Bus library takes as "no bus here".
constexpr std::string_view noBus = "disabled:";

}  // namespace

std::string sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address == noBus ? std::string() : std::string(address);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string bus = std::string(runtime) + "/bus";
        struct stat status;
        if (::stat(bus.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
            // The directory comes from the environment: escaped, it cannot add to the address.
            gchar* path = g_dbus_address_escape_value(bus.c_str());
            std::string address = std::string("unix:path=") + path;
            g_free(path);
            return address;
        }
    }
    return "";
}

bool hasSessionBus() {
    return !sessionBusAddress().empty();
}

void preventSessionBusAutolaunch() {
    if (!hasSessionBus())
        ::setenv("DBUS_SESSION_BUS_ADDRESS", noBus.data(), 1);
}

}  // namespace platform::linux_desktop
