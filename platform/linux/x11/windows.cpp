/*
 * Keeps one overlay window for each live platform window, keyed by the model's address; creating
 * replaces any overlay under the same address and destroying drops it.
 */
#include "platform/linux/x11/windows.h"

#include <map>
#include <memory>

#include "platform/linux/qt_application.h"
#include "platform/linux/x11/overlay_window.h"

namespace platform::linux_desktop::x11 {

namespace {

std::map<const Window*, std::unique_ptr<linux_desktop::OverlayWindow>>& shown() {
    static auto* windows =
        new std::map<const Window*, std::unique_ptr<linux_desktop::OverlayWindow>>;
    return *windows;
}

}  // namespace

void windowCreated(Window& window) {
    linux_desktop::application();
    shown()[&window] = std::make_unique<linux_desktop::OverlayWindow>(window);
}

void windowDestroyed(Window& window) {
    // Erasing destroys the overlay; an unknown window erases nothing.
    shown().erase(&window);
}

}  // namespace platform::linux_desktop::x11
