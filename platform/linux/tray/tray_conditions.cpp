/*
 * Holds the process-wide tray conditions, one flag per kind of hot-key trouble, and runs every
 * registered handler when one changes. Each report sends its notice and sets its flag, and
 * handlers run only the first time; nothing here ever clears a flag. The first handler
 * registration also hooks camera and overlay visibility changes. Camera changes reach the handlers
 * through dispatchMainAsync, overlay changes directly after a possible notice.
 */
#include "platform/linux/tray/tray_conditions.h"

#include <vector>

#include "platform/dispatch.h"
#include "platform/linux/tray/tray_notice.h"
#include "platform/linux/visibility/camera_unusable.h"
#include "platform/linux/visibility/overlay_visibility.h"

namespace platform::linux_desktop {

// The command is the one the notices of ways_in.cpp name, for the user to bind to a key.
const char* const hotKeyTakenMessage =
    "Super+Alt+G is held by another program. The tray menu still turns the overlay on and off, "
    "and so does the command tavelin --toggle, which your desktop's keyboard settings can bind "
    "to a key.";
const char* const hotKeyNotGrantedMessage =
    "This desktop did not grant Super+Alt+G to Tavelin. The tray menu still turns the overlay on "
    "and off, and so does the command tavelin --toggle, which your desktop's keyboard settings "
    "can bind to a key.";
const char* const hotKeyX11FocusOnlyMessage =
    "On this Wayland desktop Super+Alt+G reaches Tavelin only while an X11 window has the focus. "
    "The command tavelin --toggle works everywhere, and your desktop's keyboard settings can bind "
    "it to a key.";
const char* const cameraServiceMissingMessage = "Tavelin: no picture while PipeWire is not running";

namespace {

TrayConditions conditions;
std::vector<std::function<void()>> handlers;

// Indexing instead of iterators keeps the loop valid if a handler registers another handler and
// the vector grows; the new one runs in the same pass.
void changed() {
    for (std::size_t i = 0; i < handlers.size(); ++i)
        handlers[i]();
}

// A pointer to member picks the flag. noticeOnce is called on every report, but handlers run only
// when the flag turns from false to true.
void reportHotKeyMissing(bool TrayConditions::*condition, const char* message) {
    noticeOnce(QString::fromUtf8(message));
    if (conditions.*condition)
        return;
    conditions.*condition = true;
    changed();
}

// The user hears once of a compositing manager to start; a missing screen they know of.
void noticeMissedOverlay() {
    if (overlayMissed() && overlayHidden() == OverlayHidden::noCompositor)
        noticeOnce(QString::fromStdString(overlayHiddenReason()));
}

}  // namespace

// Returned by value, so callers hold a snapshot that later reports do not change.
TrayConditions trayConditions() {
    return conditions;
}

void reportHotKeyTaken() {
    reportHotKeyMissing(&TrayConditions::hotKeyTaken, hotKeyTakenMessage);
}

void reportHotKeyNotGranted() {
    reportHotKeyMissing(&TrayConditions::hotKeyNotGranted, hotKeyNotGrantedMessage);
}

void reportHotKeyX11FocusOnly() {
    reportHotKeyMissing(&TrayConditions::hotKeyX11FocusOnly, hotKeyX11FocusOnlyMessage);
}

void onTrayConditionsChange(std::function<void()> handler) {
    // The outside hooks are added with the first handler only, so they are registered once however
    // many handlers follow.
    if (handlers.empty()) {
        onCameraUnusableChange([] { dispatchMainAsync(changed); });
        onOverlayVisibilityChange([] {
            noticeMissedOverlay();
            changed();
        });
        // Also checked at registration, for an overlay that was already missed before anyone
        // listened.
        noticeMissedOverlay();
    }
    handlers.push_back(std::move(handler));
}

}  // namespace platform::linux_desktop
