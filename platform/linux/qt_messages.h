#pragma once

namespace platform::linux_desktop {

// Standard error carries the program's own diagnostic lines only; Qt's messages go to syslog.
void routeQtMessagesToSyslog();

}  // namespace platform::linux_desktop
