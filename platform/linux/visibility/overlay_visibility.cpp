/*
 * Holds two things under one mutex: why the desktop hides the overlay, and whether the overlay's
 * window wants to be on screen. From both it derives whether the user misses the overlay. Both
 * setters go through update, which records the hidden cause and the missed state before the change
 * and notifies only if either moved. Handlers run after the lock is released, on the setter's
 * thread. Each reader takes the lock for its one value.
 */
#include "platform/linux/visibility/overlay_visibility.h"

#include <mutex>
#include <vector>

namespace platform::linux_desktop {

namespace {

struct Visibility {
    std::mutex mutex;
    OverlayHidden hidden = OverlayHidden::no;
    bool wanted = false;
    std::vector<std::function<void()>> handlers;

    // compositorStarting yields no reason, so a wanted overlay that is hidden only while a
    // compositor starts does not count as missed.
    bool missed() const { return wanted && !reasonFor(hidden).empty(); }

    static std::string reasonFor(OverlayHidden why) {
        switch (why) {
            case OverlayHidden::noScreen:
                return "No screen is connected, so the overlay is hidden.";
            case OverlayHidden::noCompositor:
                return "The overlay needs a compositing manager for its translucency. It "
                       "stays hidden, and the camera off, until one runs.";
            case OverlayHidden::no:
            case OverlayHidden::compositorStarting:
                break;
        }
        return "";
    }
};

Visibility& visibility() {
    // Never destroyed: camera threads may ask while the process ends.
    static auto* instance = new Visibility;
    return *instance;
}

// Applies `change` to the state and calls the handlers when what they hear of changed.
template <typename Change>
void update(Change change) {
    auto& v = visibility();
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(v.mutex);
        const OverlayHidden hidden = v.hidden;
        const bool missed = v.missed();
        change(v);
        // Example: while wanted is false, hidden going from no to noScreen still notifies because
        // hidden changed. Setting wanted to true while hidden is no leaves missed false before and
        // after and hidden unchanged, so nothing is notified.
        if (v.hidden == hidden && v.missed() == missed)
            return;
        handlers = v.handlers;
    }
    for (const auto& handler : handlers)
        handler();
}

}  // namespace

OverlayHidden overlayHidden() {
    auto& v = visibility();
    std::lock_guard lock(v.mutex);
    return v.hidden;
}

bool overlayCanBeSeen() {
    return overlayHidden() == OverlayHidden::no;
}

std::string overlayHiddenReason() {
    return Visibility::reasonFor(overlayHidden());
}

void setOverlayHidden(OverlayHidden why) {
    update([why](Visibility& v) { v.hidden = why; });
}

void setOverlayWanted(bool wanted) {
    update([wanted](Visibility& v) { v.wanted = wanted; });
}

bool overlayMissed() {
    auto& v = visibility();
    std::lock_guard lock(v.mutex);
    return v.missed();
}

void onOverlayVisibilityChange(std::function<void()> handler) {
    auto& v = visibility();
    std::lock_guard lock(v.mutex);
    v.handlers.push_back(std::move(handler));
}

}  // namespace platform::linux_desktop
