#include "platform/linux/session_bus/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace platform::linux_desktop {

void preventSessionBusAutolaunch() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return;
    // A per-user bus at its well-known place is found without an address, by both libraries.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat status;
        const std::string bus = std::string(runtime) + "/bus";
        if (::stat(bus.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
            return;
    }
    // An address every D-Bus library takes as "no bus here", instead of autolaunching one.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace platform::linux_desktop
