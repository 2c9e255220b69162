#pragma once

#include "platform/backend.h"

namespace platform::linux_desktop::x11 {

// The X11 desktop: overlay windows, screens and the hot-key grab on the X server Qt runs on,
// with the Qt tray and event loop. Starts Qt on first use.
const backend::DesktopBackend& desktopBackend();

}  // namespace platform::linux_desktop::x11
