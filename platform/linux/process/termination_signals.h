#pragma once

namespace platform::linux_desktop {

// From this call on, SIGTERM, SIGINT and SIGHUP no longer end the process by their default
// action: they are kept until the event loop takes them (a signal that arrives during start-up
// included). A signal the process was started with ignored (nohup, say) stays ignored. SIGPIPE is
// ignored, so a diagnostic line that cannot be written is dropped. SIGQUIT keeps its default.
// Uses system calls only: the program calls it before any constructor runs. Idempotent.
void catchTerminationSignals();

// Once the event loop runs, every caught termination signal ends the program the way Quit does:
// through Application::terminate on the main thread, so the delegate hears it and the camera is
// stopped. Call right before the loop starts.
void routeTerminationSignals();

}  // namespace platform::linux_desktop
