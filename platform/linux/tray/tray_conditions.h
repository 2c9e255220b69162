#pragma once

#include <functional>

// What keeps part of the program from working on this desktop, told to the user by the tray: its
// tooltip always, a notice once. The hot key's conditions are reported here by the backends; the
// overlay's and the camera's are read from visibility/.
namespace platform::linux_desktop {

struct TrayConditions {
    // Another program holds the global hot key.
    bool hotKeyTaken = false;
    // The desktop did not grant the global hot key (no shortcuts portal, or the user declined).
    bool hotKeyNotGranted = false;
    // The hot key is grabbed on a Wayland compositor's X server, which sees the keyboard only
    // while one of its own windows has the focus.
    bool hotKeyX11FocusOnly = false;
};

TrayConditions trayConditions();
void reportHotKeyTaken();
void reportHotKeyNotGranted();
void reportHotKeyX11FocusOnly();
// Called on the main thread when a condition changes, the overlay's visibility and the camera's
// (whose reports come from any thread) included; handlers stay for the life of the process.
void onTrayConditionsChange(std::function<void()> handler);

// The tooltip's lines for a hot key the program does not have, also their notices.
extern const char* const hotKeyTakenMessage;
extern const char* const hotKeyNotGrantedMessage;
extern const char* const hotKeyX11FocusOnlyMessage;
// The tooltip's first line while the camera's picture cannot come.
extern const char* const cameraServiceMissingMessage;

}  // namespace platform::linux_desktop
