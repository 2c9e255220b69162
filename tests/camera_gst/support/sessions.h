#pragma once

#include <memory>

#include "platform/camera.h"

namespace camera_test {

// A session around the device, built the way the camera flow builds it; null (with a test
// failure recorded) when the input cannot be made or added.
std::shared_ptr<platform::CaptureSession> sessionFor(
    const std::shared_ptr<platform::CaptureDevice>& device);

// Starts the session and waits for its first frame.
bool startAndAwaitFrame(platform::CaptureSession& session);

}  // namespace camera_test
