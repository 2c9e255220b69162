#pragma once

// Keeps the overlay's visibility (see overlay_visibility.h) in step with the X desktop: it can be
// seen while a compositing manager draws the screen and a screen exists. Main thread, once.
namespace platform::linux_desktop::x11 {

void followOverlayConditions();

}  // namespace platform::linux_desktop::x11
