#include "platform/linux/visibility/camera_unusable.h"

#include <mutex>

namespace platform::linux_desktop {

namespace {

struct Unusable {
    std::mutex mutex;
    std::string reason;
};

Unusable& unusable() {
    // Never destroyed: camera threads may ask while the process ends.
    static auto* instance = new Unusable;
    return *instance;
}

}  // namespace

void setCameraUnusableReason(const std::string& reason) {
    auto& u = unusable();
    std::lock_guard lock(u.mutex);
    u.reason = reason;
}

std::string cameraUnusableReason() {
    auto& u = unusable();
    std::lock_guard lock(u.mutex);
    return u.reason;
}

}  // namespace platform::linux_desktop
