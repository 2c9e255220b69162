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

// Written once on the main thread; read by any thread that hears of a lost connection.
std::atomic<xcb_connection_t*> programConnection{nullptr};
std::atomic<int> programScreen{0};
std::atomic<xcb_window_t> programRoot{XCB_WINDOW_NONE};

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

void adoptX11Connection(xcb_connection_t* connection, int screen) {
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && roots.rem > 0; ++i)
        xcb_screen_next(&roots);
    programScreen.store(screen);
    programRoot.store(roots.data->root);
    programConnection.store(connection);
    XSetIOErrorHandler(onConnectionLost);
}

xcb_connection_t* x11Connection() {
    return programConnection.load();
}

int x11ScreenNumber() {
    return programScreen.load();
}

xcb_window_t x11RootWindow() {
    return programRoot.load();
}

void endIfX11ConnectionLost() {
    xcb_connection_t* connection = programConnection.load();
    if (connection && xcb_connection_has_error(connection))
        onConnectionLost(nullptr);
}

}  // namespace platform::linux_desktop
