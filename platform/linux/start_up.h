#pragma once

#include <string_view>

namespace platform::linux_desktop {

// Start-up lasts until the event loop runs. A failure in that time (no usable display, or the
// display lost before the program is up) ends the process with status 1 and one line on standard
// error that says what to do, rather than an abort with nothing to read.
bool startingUp();
void startUpFinished();
[[noreturn]] void failToStart(std::string_view message);

}  // namespace platform::linux_desktop
