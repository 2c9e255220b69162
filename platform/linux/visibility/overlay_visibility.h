#pragma once

#include <functional>
#include <string>

// Whether the overlay can be seen on this desktop at all, whatever the program wants, and why
// not. The desktop backend decides; the camera follows, so that it runs only while its picture
// can be seen, and the tray tells the user why nothing is shown.
namespace platform::linux_desktop {

enum class OverlayHidden {
    no,
    // The desktop has no screen.
    noScreen,
    // A compositing manager took the screen but does not draw yet. For a short grace this passes
    // by itself (one that starts beside the program, as at login), so the user is not told.
    compositorStarting,
    // No compositing manager draws the screen: translucent windows would show black.
    noCompositor,
};

// Any thread. OverlayHidden::no until a backend says otherwise.
OverlayHidden overlayHidden();
bool overlayCanBeSeen();
// Why the overlay cannot be seen, one sentence for the user; empty while it can be seen or while
// the user is not told.
std::string overlayHiddenReason();
// Main thread, from the desktop backend; a change calls the handlers.
void setOverlayHidden(OverlayHidden why);

// Main thread, from the overlay's window: whether the overlay should be on screen now.
void setOverlayWanted(bool wanted);
// Any thread. The overlay should be on screen but cannot be seen, for a reason the user is told:
// the user misses it.
bool overlayMissed();

// Handlers run on the main thread after each change of whether and why the overlay cannot be
// seen, or of whether the user misses it, for the life of the process.
void onOverlayVisibilityChange(std::function<void()> handler);

}  // namespace platform::linux_desktop
