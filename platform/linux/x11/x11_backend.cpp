#include "platform/linux/x11/x11_backend.h"

#include <wayland-client.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "platform/linux/application/event_loop.h"
#include "platform/linux/application/qt_application.h"
#include "platform/linux/tray/status_item_mirror.h"
#include "platform/linux/tray/system_symbols.h"
#include "platform/linux/tray/tray_conditions.h"
#include "platform/linux/x11/hot_key_grab.h"
#include "platform/linux/x11/overlay_conditions.h"
#include "platform/linux/x11/overlay_window.h"
#include "platform/linux/x11/screens.h"

namespace platform::linux_desktop::x11 {

namespace {

// Each platform window is shown as an X11 overlay window while it lives.
std::map<const Window*, std::unique_ptr<OverlayWindow>>& overlays() {
    static auto* shown = new std::map<const Window*, std::unique_ptr<OverlayWindow>>;
    return *shown;
}

void windowCreated(Window& window) {
    overlays()[&window] = std::make_unique<OverlayWindow>(window);
}

void windowDestroyed(Window& window) {
    overlays().erase(&window);
}

// The X11 backend under a Wayland compositor (one without layer shell) runs on its XWayland.
bool waylandCompositorRuns() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name)
        return false;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    wl_display_disconnect(display);
    return true;
}

// The system does not look at the result; the user hears from the tray that the key is taken, or
// that it works only while an X11 window has the focus, as XWayland sees no other key presses.
bool grabHotKeyOrTell(std::uint32_t keyCode, std::uint32_t modifiers) {
    const bool granted = grabHotKey(keyCode, modifiers);
    if (!granted)
        reportHotKeyTaken();
    else if (waylandCompositorRuns())
        reportHotKeyX11FocusOnly();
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
