/*
 * Keeps one OverlayWindow per platform Window in a map that is never freed. windowCreated makes
 * sure the Qt application exists before building the window, and windowDestroyed erases the entry,
 * which destroys that window.
 */
#include <map>
#include <memory>

#include "platform/backend.h"
#include "platform/linux/overlay_window.h"
#include "platform/linux/qt_application.h"

namespace platform::backend {

namespace {

std::map<const Window*, std::unique_ptr<linux_desktop::OverlayWindow>>& shown() {
    static auto* windows =
        new std::map<const Window*, std::unique_ptr<linux_desktop::OverlayWindow>>;
    return *windows;
}

}  // namespace

void windowCreated(Window& window) {
    linux_desktop::application();
    // A second call for the same window replaces, and so destroys, its earlier OverlayWindow.
    shown()[&window] = std::make_unique<linux_desktop::OverlayWindow>(window);
}

void windowDestroyed(Window& window) {
    shown().erase(&window);
}

}  // namespace platform::backend
