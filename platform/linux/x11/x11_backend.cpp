#include "platform/linux/x11/x11_backend.h"

#include "platform/linux/event_loop.h"
#include "platform/linux/qt_application.h"
#include "platform/linux/tray/status_item_mirror.h"
#include "platform/linux/tray/system_symbols.h"
#include "platform/linux/x11/hot_key_grab.h"
#include "platform/linux/x11/screens.h"
#include "platform/linux/x11/windows.h"

namespace platform::linux_desktop::x11 {

const backend::DesktopBackend& desktopBackend() {
    static const backend::DesktopBackend table = [] {
        application();
        watchScreens();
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
            .grabHotKey = grabHotKey,
        };
    }();
    return table;
}

}  // namespace platform::linux_desktop::x11
