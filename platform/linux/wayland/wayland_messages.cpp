/*
 * Installs a handler for libwayland-client's messages. It formats each message into a fixed
 * buffer, trims trailing newlines and writes the result to the system log as a warning.
 */
#include "platform/linux/wayland/wayland_messages.h"

#include <syslog.h>
#include <wayland-client-core.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "platform/common/system_log.h"

namespace platform::linux_desktop::wayland {

namespace {

void toSystemLog(const char* format, va_list arguments) {
    char text[1024];
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    if (length < 0)
        return;
    // vsnprintf returns the untruncated length, so the view is clamped to the 1023 characters
    // actually written.
    std::string_view message(text, std::min<std::size_t>(std::size_t(length), sizeof text - 1));
    // The library's messages end in a newline, which the log does not need.
    while (!message.empty() && message.back() == '\n')
        message.remove_suffix(1);
    writeSystemLog(LOG_WARNING, "Wayland", message);
}

}  // namespace

void routeWaylandMessagesToSystemLog() {
    wl_log_set_handler_client(toSystemLog);
}

}  // namespace platform::linux_desktop::wayland
