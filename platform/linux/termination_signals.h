#pragma once

namespace platform::linux_desktop {

// SIGTERM and SIGINT end the program the way Quit does: through Application::terminate on the
// main thread, so the delegate hears it and the camera is stopped.
void routeTerminationSignals();

}  // namespace platform::linux_desktop
