#pragma once

#include <functional>

// What keeps part of the program from working on this desktop, reported by the backends and
// told to the user by the tray: its tooltip always, a notice once.
namespace platform::linux_desktop {

struct TrayConditions {
    // Another program holds the global hot key.
    bool hotKeyTaken = false;
    // The overlay exists but no compositing manager runs to draw it.
    bool compositorMissing = false;
};

TrayConditions trayConditions();
void reportHotKeyTaken();
// `overlayWanted`: the overlay should be on screen now, so the user is missing it.
void reportCompositorMissing(bool missing, bool overlayWanted);
// Called on the main thread when a condition changes; handlers stay for the life of the process.
void onTrayConditionsChange(std::function<void()> handler);

// The tooltip's line for a taken hot key, also its notice.
extern const char* const hotKeyTakenMessage;
// The notice for an overlay that cannot be shown.
extern const char* const compositorMissingMessage;

}  // namespace platform::linux_desktop
