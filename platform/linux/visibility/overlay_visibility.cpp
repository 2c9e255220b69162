#include "platform/linux/visibility/overlay_visibility.h"

#include <mutex>
#include <vector>

namespace platform::linux_desktop {

namespace {

struct Visibility {
    std::mutex mutex;
    std::string reason;
    std::vector<std::function<void()>> handlers;
};

Visibility& visibility() {
    // Never destroyed: camera threads may ask while the process ends.
    static auto* instance = new Visibility;
    return *instance;
}

}  // namespace

bool overlayCanBeSeen() {
    return overlayHiddenReason().empty();
}

std::string overlayHiddenReason() {
    auto& v = visibility();
    std::lock_guard lock(v.mutex);
    return v.reason;
}

void setOverlayHiddenReason(const std::string& reason) {
    auto& v = visibility();
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(v.mutex);
        if (v.reason == reason)
            return;
        v.reason = reason;
        handlers = v.handlers;
    }
    for (const auto& handler : handlers)
        handler();
}

void onOverlayVisibilityChange(std::function<void()> handler) {
    auto& v = visibility();
    std::lock_guard lock(v.mutex);
    v.handlers.push_back(std::move(handler));
}

}  // namespace platform::linux_desktop
