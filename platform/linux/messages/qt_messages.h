#pragma once

namespace platform::linux_desktop {

// Standard error carries the program's own diagnostic lines only: Qt's messages go to the system
// log. A fatal one while starting is a display Qt cannot use: the start-up line, status 1.
void routeQtMessagesToSystemLog();

}  // namespace platform::linux_desktop
