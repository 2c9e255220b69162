#pragma once

#include <functional>
#include <string>

// Whether the overlay can be seen on this desktop at all, whatever the program wants: a desktop
// whose compositing manager is not drawing (translucent windows would show black) or that has no
// screen cannot show it. The desktop backend decides; the camera follows, so that it runs only
// while its picture can be seen, and the tray tells the user why nothing is shown.
namespace platform::linux_desktop {

// The reason a backend gives while the desktop has no screen.
inline constexpr char noScreenReason[] = "No screen is connected, so the overlay is hidden.";

// Any thread. True until a backend says otherwise.
bool overlayCanBeSeen();
// Why the overlay cannot be seen, one sentence for the user; empty while it can.
std::string overlayHiddenReason();
// Main thread. An empty reason means the overlay can be seen; a change calls the handlers.
void setOverlayHiddenReason(const std::string& reason);
// Handlers run on the main thread after each change, for the life of the process.
void onOverlayVisibilityChange(std::function<void()> handler);

}  // namespace platform::linux_desktop
