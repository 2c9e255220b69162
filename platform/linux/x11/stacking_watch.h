#pragma once

#include <xcb/xcb.h>

#include <functional>

namespace platform::linux_desktop::x11 {

// Calls `handler` on the main thread after any top-level window is mapped, restacked or moved
// (the root window's substructure events); handlers stay for the life of the process.
void onTopLevelRestacked(std::function<void(xcb_window_t window)> handler);

// Whether a viewable top-level window lies above `window` in the stacking order.
bool coveredByAnotherWindow(xcb_window_t window);

}  // namespace platform::linux_desktop::x11
