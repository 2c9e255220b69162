/*
 * Connects the Wayland connection to the platform's backend table. desktopBackend connects once,
 * starts the application, has the connection dispatched from the event loop and subscribes to
 * output changes. Each platform window gets a LayerOverlay, kept in a map keyed by the window.
 * Output changes update the overlay's hidden state, reach every overlay and are then posted as
 * screen changes. The lists of screens are built from the outputs' frames.
 */
#include "platform/linux/wayland/wayland_backend.h"

#include <map>
#include <memory>

#include "platform/linux/application/event_loop.h"
#include "platform/linux/application/qt_application.h"
#include "platform/linux/portal/global_shortcuts.h"
#include "platform/linux/tray/status_item_mirror.h"
#include "platform/linux/tray/system_symbols.h"
#include "platform/linux/visibility/overlay_visibility.h"
#include "platform/linux/wayland/connection.h"
#include "platform/linux/wayland/layer_overlay.h"

namespace platform::linux_desktop::wayland {

namespace {

// Made once, by desktopBackend, and never destroyed: the process ends through exitProcess.
Connection* connection = nullptr;

std::map<const Window*, std::unique_ptr<LayerOverlay>>& overlays() {
    // Allocated on the heap and never freed, so no destructor runs for it when the process exits.
    static auto* shown = new std::map<const Window*, std::unique_ptr<LayerOverlay>>;
    return *shown;
}

// Without an output there is nowhere to show the overlay, and the camera stays off.
void followOutputCount() {
    setOverlayHidden(connection->outputs().empty() ? OverlayHidden::noScreen : OverlayHidden::no);
}

// Visibility is settled first, then each overlay updates its surface, and only then is the screen
// change posted.
void outputsChanged() {
    followOutputCount();
    for (auto& [window, overlay] : overlays())
        overlay->outputsChanged();
    postScreenParametersChanged();
}

std::vector<Screen> screens() {
    std::vector<Screen> all;
    for (const auto* output : connection->outputs())
        all.push_back(Screen{output->frame()});
    return all;
}

// Clients are not told which output has the keyboard focus; the first output the compositor
// announced stands for the main screen.
std::optional<Screen> mainScreen() {
    const auto outputs = connection->outputs();
    if (outputs.empty())
        return std::nullopt;
    return Screen{outputs.front()->frame()};
}

void windowCreated(Window& window) {
    // A second call for the same window replaces the entry, destroying the overlay it held.
    overlays()[&window] = std::make_unique<LayerOverlay>(*connection, window);
}

void windowDestroyed(Window& window) {
    // Erasing destroys the window's overlay; an unknown window erases nothing.
    overlays().erase(&window);
}

}  // namespace

const backend::DesktopBackend* desktopBackend() {
    // The static local is initialised once, so a failed connection is remembered as null and never
    // retried.
    static const backend::DesktopBackend* table = []() -> const backend::DesktopBackend* {
        auto made = Connection::connectWithLayerShell();
        if (!made)
            return nullptr;
        // The connection is released from the unique_ptr and lives until the process ends.
        connection = made.release();
        application();
        connection->dispatchFromEventLoop();
        connection->onOutputsChanged(outputsChanged);
        // Outputs announced before the callback was registered are counted here once.
        followOutputCount();
        static const backend::DesktopBackend functions{
            .runEventLoop = runEventLoop,
            .exitProcess = exitProcess,
            .activationPolicyChanged = activationPolicyChanged,
            .makeStatusItem = makeStatusItemOpeningAtClicks,
            .windowCreated = windowCreated,
            .windowDestroyed = windowDestroyed,
            .systemSymbolImage = systemSymbolImage,
            .mainScreen = mainScreen,
            .screens = screens,
            .grabHotKey = bindGlobalShortcut,
        };
        return &functions;
    }();
    return table;
}

}  // namespace platform::linux_desktop::wayland
