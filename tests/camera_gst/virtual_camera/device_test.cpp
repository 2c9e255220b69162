/*
 * Checks how the virtual camera shows up as a platform device: its name while plugged, how opening
 * fails, what the authorization status says in each case, and how an access request is answered. A
 * directory at the node's path stands for a camera that exists but cannot be opened, because
 * plug() leaves a directory in place.
 */
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "platform/camera.h"
#include "virtual_camera/virtual_camera.h"

namespace camera_test {
namespace {

using platform::MediaType;

using VirtualCameraDevice = VirtualCameraTest;

TEST_F(VirtualCameraDevice, IsTheDefaultDeviceUnderItsDisplayNameWhilePlugged) {
    std::shared_ptr<platform::CaptureDevice> device = plug();
    ASSERT_NE(device, nullptr);
    // The name the test program puts in TAVELIN_VCAM_NAME.
    EXPECT_EQ(device->localizedName(), "Tavelin Test Camera");

    unplug();
    EXPECT_EQ(platform::defaultDeviceWithMediaType(MediaType::video), nullptr);
}

TEST_F(VirtualCameraDevice, InputFailsWithAReasonWhenTheCameraCannotBeOpened) {
    // plug() finds a directory and leaves it, so the device appears but opening its node fails.
    std::filesystem::create_directory(node());
    std::shared_ptr<platform::CaptureDevice> device = plug();
    ASSERT_NE(device, nullptr);

    std::string error;
    EXPECT_EQ(platform::makeCaptureDeviceInput(device, &error), nullptr);
    // The reason carries the operating system's error text for opening a directory.
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
}

// Only a node whose permissions refuse opening gives "denied"; a missing camera or one failing for
// another reason stays authorized.
TEST_F(VirtualCameraDevice, IsAuthorizedUnlessItsNodeRefusesPermission) {
    EXPECT_EQ(platform::authorizationStatusForMediaType(MediaType::video),
              platform::authorizationStatusAuthorized)
        << "no camera: nothing to refuse, the pipeline reports the missing device";

    std::filesystem::create_directory(node());
    plug();
    EXPECT_EQ(platform::authorizationStatusForMediaType(MediaType::video),
              platform::authorizationStatusAuthorized)
        << "a camera that fails to open for another reason is the input's failure";
    unplug();

    plug();
    EXPECT_EQ(platform::authorizationStatusForMediaType(MediaType::video),
              platform::authorizationStatusAuthorized);

    // Mode 0 clears every permission bit on the node file.
    chmod(node().c_str(), 0);
    // Root opens anything, so the question is asked as an ordinary user.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgroups(0, nullptr) || setgid(65534) || setuid(65534))) {
                // Exit code 100 reports that dropping root privileges failed, rather than
                // reporting a status.
                _exit(100);
            }
            _exit(platform::authorizationStatusForMediaType(MediaType::video));
        },
        ::testing::ExitedWithCode(platform::authorizationStatusDenied), "");
}

// The promise accepts one value: a second answer would make set_value throw, and get() blocks
// until the callback has run.
TEST_F(VirtualCameraDevice, AccessRequestAnswersOnceOnAnotherThread) {
    plug();
    std::promise<std::pair<bool, std::thread::id>> answer;
    platform::requestAccessForMediaType(MediaType::video, [&answer](bool granted) {
        answer.set_value({granted, std::this_thread::get_id()});
    });
    auto [granted, thread] = answer.get_future().get();
    EXPECT_TRUE(granted);
    // The callback must not run on the calling thread.
    EXPECT_NE(thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace camera_test
