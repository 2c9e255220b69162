#pragma once

#include <xcb/xcb.h>

class QApplication;

// The one Qt application of the process and the X connection underneath it.
namespace platform::linux_desktop {

// Made on first use, on the main thread: Qt's xcb platform, after a check that the display can be
// used; Qt's and GLib's messages go to the system log.
QApplication& application();
// The program's X connection (see x11_display.h), the application made first.
xcb_connection_t* xcbConnection();
xcb_window_t rootWindow();
// The X screen number the program runs on (the one named by DISPLAY).
int screenNumber();

}  // namespace platform::linux_desktop
