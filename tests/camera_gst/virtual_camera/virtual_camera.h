#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/camera.h"

namespace camera_test {

// Plugs and unplugs the virtual camera by creating and removing its node; each test starts and
// ends with no camera.
class VirtualCameraTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::string node();
    // Makes the node a file holding `mode` (the camera's modes as caps, in the order V4L2 lists
    // them; empty for the default) and waits for the camera to be the default device.
    std::shared_ptr<platform::CaptureDevice> plug(const std::string& mode = "");
    void unplug();
};

}  // namespace camera_test
