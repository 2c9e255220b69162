#include "virtual_camera/virtual_camera.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/eventually.h"

namespace camera_test {

void VirtualCameraTest::SetUp() {
    unplug();
}

void VirtualCameraTest::TearDown() {
    unplug();
}

std::string VirtualCameraTest::node() {
    return std::getenv("TAVELIN_VCAM_NODE");
}

std::shared_ptr<platform::CaptureDevice> VirtualCameraTest::plug(const std::string& mode) {
    // Whole or not at all, as a device node appears: the camera's modes are read from it when
    // it does. A directory in its place, a node that cannot be opened, stays.
    if (!std::filesystem::is_directory(node())) {
        const std::string written = node() + ".new";
        std::ofstream(written) << mode;
        std::filesystem::rename(written, node());
    }
    std::shared_ptr<platform::CaptureDevice> device;
    EXPECT_TRUE(eventually([&] {
        device = platform::defaultDeviceWithMediaType(platform::MediaType::video);
        return device != nullptr;
    }));
    return device;
}

void VirtualCameraTest::unplug() {
    std::filesystem::remove_all(node());
    ASSERT_TRUE(eventually(
        [] { return !platform::defaultDeviceWithMediaType(platform::MediaType::video); }));
}

}  // namespace camera_test
