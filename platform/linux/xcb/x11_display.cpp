#include "platform/linux/xcb/x11_display.h"

#include <syslog.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/common/system_log.h"
#include "platform/linux/process/start_up.h"

// Last: Xlib's macros would collide with names in other headers.
#include <X11/Xlib.h>

namespace platform::linux_desktop {

namespace {

// The variable's value as the user can read it on one line.
std::string shown(const char* value) {
    std::string text;
    for (const char* c = value; *c && text.size() < 200; ++c)
        text.push_back(static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f ? '?' : *c);
    return text;
}

std::atomic<xcb_connection_t*> watchedConnection{nullptr};

int onConnectionLost(Display*) {
    writeSystemLog(LOG_ERR, "Xlib", "the connection to the X display was lost");
    if (startingUp())
        failToStart(x11DisplayFailure("lost the connection to the X display while starting"));
    std::fflush(nullptr);
    std::quick_exit(1);
}

}  // namespace

std::string x11DisplayFailure(std::string_view problem) {
    const char* display = std::getenv("DISPLAY");
    std::string line(problem);
    if (display && *display)
        line += " \"" + shown(display) + "\"";
    line += ". Set DISPLAY to the X display of your desktop, for example DISPLAY=:0";
    return line;
}

void requireX11Display() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        // The tray and its menu are X11 clients under either backend, so on Wayland too the
        // variable to set is DISPLAY (XWayland's).
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (wayland && *wayland)
            failToStart(
                "no X display for the tray: DISPLAY is not set, and under Wayland Tavelin "
                "needs XWayland. Set DISPLAY to its X display, for example DISPLAY=:0");
        failToStart(
            "no display to show the overlay on: neither DISPLAY nor WAYLAND_DISPLAY is "
            "set. Set DISPLAY to the X display of your desktop, for example DISPLAY=:0");
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed)
        failToStart(x11DisplayFailure("cannot open the X display"));
}

void handleX11ConnectionLoss(xcb_connection_t* connection) {
    watchedConnection.store(connection);
    XSetIOErrorHandler(onConnectionLost);
}

void endIfX11ConnectionLost() {
    xcb_connection_t* connection = watchedConnection.load();
    if (connection && xcb_connection_has_error(connection))
        onConnectionLost(nullptr);
}

}  // namespace platform::linux_desktop
