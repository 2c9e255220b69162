/*
 * Holds the unusable reason and the service-missing flag in one mutex-guarded state, with one
 * handler list shared by both. Both setters go through set, which compares and writes under the
 * lock, then calls a copy of the handlers outside it on the caller's thread.
 */
#include "platform/linux/visibility/camera_unusable.h"

#include <mutex>
#include <vector>

namespace platform::linux_desktop {

namespace {

struct Unusable {
    std::mutex mutex;
    std::string reason;
    bool serviceMissing = false;
    std::vector<std::function<void()>> handlers;
};

Unusable& unusable() {
    // Never destroyed: camera threads may report while the process ends.
    static auto* instance = new Unusable;
    return *instance;
}

// Sets `field` to `value` and calls the handlers if that changed it.
template <typename T>
void set(T Unusable::*field, const T& value) {
    auto& u = unusable();
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(u.mutex);
        // Setting the value already held returns here, so handlers hear only real changes.
        if (u.*field == value)
            return;
        u.*field = value;
        // The handlers are copied so they run without the lock; a handler that reads the reason or
        // the flag would otherwise block on this same mutex.
        handlers = u.handlers;
    }
    for (const auto& handler : handlers)
        handler();
}

}  // namespace

void setCameraUnusableReason(const std::string& reason) {
    set(&Unusable::reason, reason);
}

std::string cameraUnusableReason() {
    auto& u = unusable();
    std::lock_guard lock(u.mutex);
    return u.reason;
}

bool cameraServiceMissing() {
    auto& u = unusable();
    std::lock_guard lock(u.mutex);
    return u.serviceMissing;
}

void setCameraServiceMissing(bool missing) {
    set(&Unusable::serviceMissing, missing);
}

void onCameraUnusableChange(std::function<void()> handler) {
    auto& u = unusable();
    std::lock_guard lock(u.mutex);
    u.handlers.push_back(std::move(handler));
}

}  // namespace platform::linux_desktop
