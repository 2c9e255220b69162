#pragma once

// Reports changes of the screen configuration through the notification centre.
namespace platform::linux_desktop {

// Every screen added or removed, resized or moved, or a new primary screen posts the
// screen-parameters notification once, on the main thread, after the burst of changes.
void watchScreens();

}  // namespace platform::linux_desktop
