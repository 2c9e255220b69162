#pragma once

#include <string>
#include <string_view>

namespace platform::linux_desktop {

// Ends the program (see start_up.h) unless DISPLAY names an X display that accepts a connection.
void requireX11Display();

// `problem` (for example "cannot open the X display") and what the user can do about it, on one
// line, for failToStart.
std::string x11DisplayFailure(std::string_view problem);

// Xlib's own end for a lost connection prints on standard error; this one logs to the system log
// and ends the process with status 1 (with the start-up line while starting).
void handleX11ConnectionLoss();

}  // namespace platform::linux_desktop
