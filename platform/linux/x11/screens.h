#pragma once

#include <optional>
#include <vector>

#include "platform/desktop.h"

// The X screens as Qt sees them, and changes of their configuration through the notification
// centre. Their rectangles are in the X server's device pixels: a point is one device pixel on
// X11, whatever scale Qt applies to its own windows, so the overlay covers the whole screen and
// is drawn one pixel per point.
namespace platform::linux_desktop::x11 {

// Every screen added or removed, resized or moved, or a new primary screen posts the
// screen-parameters notification once, on the main thread, after the burst of changes.
void watchScreens();

// The primary screen first.
std::vector<Screen> screens();
// The screen holding the centre of the active window, else the primary screen.
std::optional<Screen> mainScreen();

}  // namespace platform::linux_desktop::x11
