/*
 * Builds sessions the way the camera flow does, using a device input in a high-preset session, and
 * starts one while waiting for its first frame.
 */
#include "support/sessions.h"

#include <gtest/gtest.h>

#include "support/eventually.h"

namespace camera_test {

std::shared_ptr<platform::CaptureSession> sessionFor(
    const std::shared_ptr<platform::CaptureDevice>& device) {
    std::string error;
    std::shared_ptr<platform::CaptureDeviceInput> input =
        platform::makeCaptureDeviceInput(device, &error);
    if (!input) {
        ADD_FAILURE() << "no input: " << error;
        return nullptr;
    }
    std::shared_ptr<platform::CaptureSession> session = platform::makeCaptureSession();
    session->setSessionPreset(platform::SessionPreset::high);
    if (!session->canAddInput(*input)) {
        ADD_FAILURE() << "the session refuses the input";
        return nullptr;
    }
    session->addInput(input);
    return session;
}

bool startAndAwaitFrame(platform::CaptureSession& session) {
    session.startRunning();
    // isRunning is checked first, so a session that refused to start returns false without waiting
    // out eventually's bound.
    return session.isRunning() && eventually([&] { return session.latestFrame() != nullptr; });
}

}  // namespace camera_test
