#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace platform::linux_desktop::x11 {

// Whether the window stays above ordinary windows.
bool staysOnTop(const platform::Window& model);

// What tells window managers, pagers and the X server where a window belongs: its states
// (above, on every desktop, out of the task bar and pager), its desktop and its input shape.
// Each is written only when it differs from what was last written: most model changes touch
// only the picture, and each write costs the X server a round of notifications to every client
// watching the window.
class DesktopProperties {
public:
    explicit DesktopProperties(xcb_window_t window) : window_(window) {}

    // Writes what the model asks for and the window does not have yet. Needs a flush.
    void apply(const platform::Window& model);

private:
    struct Wanted {
        std::vector<std::string> states;
        bool onEveryDesktop = false;
        bool clickThrough = false;
        bool operator==(const Wanted&) const = default;
    };

    xcb_window_t window_;
    std::optional<Wanted> written_;
};

}  // namespace platform::linux_desktop::x11
