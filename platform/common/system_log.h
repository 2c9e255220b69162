#pragma once

#include <string_view>

namespace platform {

// Where the messages of the libraries the program uses go (Qt, GLib, GStreamer, Xlib), so that
// standard error carries the program's own diagnostic lines only: the system log. Without one
// (no /dev/log to connect to), a file in the user's runtime directory,
// $XDG_RUNTIME_DIR/tavelin.log, which ends with the session and stops growing at 1 MiB; without a
// runtime directory the messages are dropped. `priority` is a syslog priority (LOG_ERR,
// LOG_WARNING, ...). Any thread.
void writeSystemLog(int priority, std::string_view source, std::string_view message);

}  // namespace platform
