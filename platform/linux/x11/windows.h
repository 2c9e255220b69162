#pragma once

#include "platform/desktop.h"

namespace platform::linux_desktop::x11 {

// Each platform window is shown as an X11 overlay window while it lives.
void windowCreated(Window& window);
void windowDestroyed(Window& window);

}  // namespace platform::linux_desktop::x11
