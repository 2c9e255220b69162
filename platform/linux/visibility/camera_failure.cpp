/*
 * Keeps the camera's failure reason in one process-wide string behind a mutex; readers get a copy.
 */
#include "platform/linux/visibility/camera_failure.h"

#include <mutex>

namespace platform::linux_desktop {

namespace {

std::mutex mutex;
std::string failure;

}  // namespace

void setCameraFailureReason(const std::string& reason) {
    std::lock_guard lock(mutex);
    failure = reason;
}

std::string cameraFailureReason() {
    std::lock_guard lock(mutex);
    return failure;
}

}  // namespace platform::linux_desktop
