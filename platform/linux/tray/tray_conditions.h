#pragma once

#include <functional>

// What keeps part of the program from working on this desktop, reported by the backends and
// told to the user by the tray: its tooltip always, a notice once.
namespace platform::linux_desktop {

struct TrayConditions {
    // Another program holds the global hot key.
    bool hotKeyTaken = false;
    // The desktop did not grant the global hot key (no shortcuts portal, or the user declined).
    bool hotKeyNotGranted = false;
    // The hot key is grabbed on a Wayland compositor's X server, which sees the keyboard only
    // while one of its own windows has the focus.
    bool hotKeyX11FocusOnly = false;
    // The overlay exists but no compositing manager runs to draw it.
    bool compositorMissing = false;
    // The camera is wanted but PipeWire, which carries its picture, is not running.
    bool cameraServiceMissing = false;
};

TrayConditions trayConditions();
void reportHotKeyTaken();
void reportHotKeyNotGranted();
void reportHotKeyX11FocusOnly();
// `overlayWanted`: the overlay should be on screen now, so the user is missing it.
void reportCompositorMissing(bool missing, bool overlayWanted);
// Called on the main thread when a condition changes (the camera's service included, whose
// reports come from any thread); handlers stay for the life of the process.
void onTrayConditionsChange(std::function<void()> handler);

// The tooltip's lines for a hot key the program does not have, also their notices.
extern const char* const hotKeyTakenMessage;
extern const char* const hotKeyNotGrantedMessage;
extern const char* const hotKeyX11FocusOnlyMessage;
// The notice for an overlay that cannot be shown.
extern const char* const compositorMissingMessage;
// The tooltip's first line while the camera's picture cannot come.
extern const char* const cameraServiceMissingMessage;

}  // namespace platform::linux_desktop
