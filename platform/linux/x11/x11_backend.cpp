#include "platform/linux/x11/x11_backend.h"

#include "platform/linux/event_loop.h"
#include "platform/linux/qt_application.h"
#include "platform/linux/tray/status_item_mirror.h"
#include "platform/linux/tray/system_symbols.h"
#include "platform/linux/tray/tray_conditions.h"
#include "platform/linux/x11/hot_key_grab.h"
#include "platform/linux/x11/overlay_conditions.h"
#include "platform/linux/x11/screens.h"
#include "platform/linux/x11/windows.h"

namespace platform::linux_desktop::x11 {

namespace {

// The system does not look at the result; the user hears from the tray that the key is taken.
bool grabHotKeyOrTell(std::uint32_t keyCode, std::uint32_t modifiers) {
    const bool granted = grabHotKey(keyCode, modifiers);
    if (!granted)
        reportHotKeyTaken();
    return granted;
}

}  // namespace

const backend::DesktopBackend& desktopBackend() {
    static const backend::DesktopBackend table = [] {
        application();
        watchScreens();
        followOverlayConditions();
        return backend::DesktopBackend{
            .runEventLoop = runEventLoop,
            .exitProcess = exitProcess,
            .activationPolicyChanged = activationPolicyChanged,
            .makeStatusItem = makeStatusItem,
            .windowCreated = windowCreated,
            .windowDestroyed = windowDestroyed,
            .systemSymbolImage = systemSymbolImage,
            .mainScreen = mainScreen,
            .screens = screens,
            .grabHotKey = grabHotKeyOrTell,
        };
    }();
    return table;
}

}  // namespace platform::linux_desktop::x11
