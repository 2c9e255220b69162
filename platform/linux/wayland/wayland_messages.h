#pragma once

namespace platform::linux_desktop::wayland {

// libwayland-client's messages go to the system log, not to standard error. Call before the
// first connection is made.
void routeWaylandMessagesToSystemLog();

}  // namespace platform::linux_desktop::wayland
