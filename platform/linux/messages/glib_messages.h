#pragma once

namespace platform::linux_desktop {

// GLib's log messages and its print functions (GStreamer, GIO and GLib itself use them) go to the
// system log, not to standard error. Call before anything logs through GLib.
void routeGlibMessagesToSystemLog();

}  // namespace platform::linux_desktop
