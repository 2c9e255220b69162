#pragma once

#include <xcb/xcb.h>

#include <string>
#include <string_view>

namespace platform::linux_desktop {

// Ends the program (see start_up.h) unless DISPLAY names an X display that accepts a connection.
void requireX11Display();

// `problem` (for example "cannot open the X display") and what the user can do about it, on one
// line, for failToStart.
std::string x11DisplayFailure(std::string_view problem);

// Qt's connection, on X screen `screen`, becomes the program's. Xlib's own end for a lost
// connection prints on standard error, and Qt's runs the static destructors, which tear down the
// tray under Qt's feet and crash. Ours logs to the system log and ends the process with status 1
// (with the start-up line while starting), without them.
void adoptX11Connection(xcb_connection_t* connection, int screen);
// The program's connection, its screen's number and root window, once adopted: the Qt
// application's accessors (qt_application.h) start it first.
xcb_connection_t* x11Connection();
int x11ScreenNumber();
xcb_window_t x11RootWindow();
// Qt ends the process with exit() as soon as it finds the connection broken, just after it says
// so: whoever hears Qt say anything calls this first, which ends the process our way if the
// connection is broken.
void endIfX11ConnectionLost();

}  // namespace platform::linux_desktop
