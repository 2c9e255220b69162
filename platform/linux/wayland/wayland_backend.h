#pragma once

#include "platform/backend.h"

namespace platform::linux_desktop::wayland {

// The Wayland desktop on a compositor with layer shell: overlay windows as layer surfaces,
// screens from the compositor's outputs, the hot key through the global-shortcuts portal, with
// the Qt tray and event loop (Qt itself talks X11, through the compositor's X server). Null when
// WAYLAND_DISPLAY is unset or its compositor offers no layer shell. Starts Qt once chosen.
const backend::DesktopBackend* desktopBackend();

}  // namespace platform::linux_desktop::wayland
