/*
 * Keeps one process-wide flag behind a mutex, along with handlers that run whenever a set changes
 * it. Setting the flag copies the handlers under the lock and calls them after releasing it, on
 * the setting thread, so a handler may read the flag or register another handler without blocking
 * on the same mutex.
 */
#include "platform/linux/visibility/camera_service.h"

#include <mutex>
#include <vector>

namespace platform::linux_desktop {

namespace {

struct CameraService {
    std::mutex mutex;
    bool missing = false;
    std::vector<std::function<void()>> handlers;
};

CameraService& service() {
    // Never destroyed: camera threads may report while the process ends.
    static auto* instance = new CameraService;
    return *instance;
}

}  // namespace

bool cameraServiceMissing() {
    auto& s = service();
    std::lock_guard lock(s.mutex);
    return s.missing;
}

void setCameraServiceMissing(bool missing) {
    auto& s = service();
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(s.mutex);
        // Setting the value already held calls no handler.
        if (s.missing == missing)
            return;
        s.missing = missing;
        handlers = s.handlers;
    }
    for (const auto& handler : handlers)
        handler();
}

void onCameraServiceChange(std::function<void()> handler) {
    auto& s = service();
    std::lock_guard lock(s.mutex);
    s.handlers.push_back(std::move(handler));
}

}  // namespace platform::linux_desktop
