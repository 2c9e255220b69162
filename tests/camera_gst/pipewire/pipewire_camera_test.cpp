#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <vector>

#include "pipewire/pipewire_server.h"
#include "platform/camera.h"
#include "support/eventually.h"
#include "support/frame_checks.h"
#include "support/sessions.h"

namespace camera_test {
namespace {

std::shared_ptr<platform::CaptureDevice> awaitCamera() {
    std::shared_ptr<platform::CaptureDevice> device;
    eventually([&] {
        device = platform::defaultDeviceWithMediaType(platform::MediaType::video);
        return device != nullptr;
    });
    return device;
}

void awaitNoCamera() {
    EXPECT_TRUE(eventually(
        [] { return !platform::defaultDeviceWithMediaType(platform::MediaType::video); }));
}

class PipeWireCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        awaitNoCamera();
        camera_.emplace();
    }
    void TearDown() override {
        camera_.reset();
        awaitNoCamera();
    }

    std::optional<PipeWireCamera> camera_;
};

TEST_F(PipeWireCameraTest, IsFoundByItsDescriptionAndDeliversItsPicture) {
    std::shared_ptr<platform::CaptureDevice> device = awaitCamera();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->localizedName(), PipeWireCamera::description);
    EXPECT_EQ(platform::authorizationStatusForMediaType(platform::MediaType::video),
              platform::authorizationStatusAuthorized);

    std::shared_ptr<platform::CaptureSession> session = sessionFor(device);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(startAndAwaitFrame(*session));
    std::shared_ptr<const platform::VideoFrame> frame = session->latestFrame();
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 480);
    EXPECT_TRUE(everyAlphaOpaque(*frame));
    EXPECT_TRUE(showsSmpteBarsUnmirrored(*frame));
}

TEST_F(PipeWireCameraTest, IsBusyWhileAnotherProgramWatchesButNotForOurOwnSession) {
    std::shared_ptr<platform::CaptureDevice> device = awaitCamera();
    ASSERT_NE(device, nullptr);
    std::mutex mutex;
    std::vector<std::optional<bool>> seen;
    auto observation = device->observeInUseByAnotherApplication(
        platform::keyValueObservingOptionInitial | platform::keyValueObservingOptionNew,
        [&](std::optional<bool> value) {
            std::lock_guard lock(mutex);
            seen.push_back(value);
        });
    auto values = [&] {
        std::lock_guard lock(mutex);
        return seen;
    };
    EXPECT_EQ(values(), (std::vector<std::optional<bool>>{false}));

    // The viewer comes alone: a producer in provide mode (like PipeWire 0.3's own camera
    // nodes) links cleanly to one consumer only.
    PipeWireViewer viewer;
    EXPECT_TRUE(eventually([&] { return device->isInUseByAnotherApplication(); }));
    viewer.stop();
    EXPECT_TRUE(eventually([&] { return !device->isInUseByAnotherApplication(); }));
    EXPECT_EQ(values(), (std::vector<std::optional<bool>>{false, true, false}));

    std::shared_ptr<platform::CaptureSession> session = sessionFor(device);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(startAndAwaitFrame(*session));
    // A new device starts its watch from a full picture of the graph, our streaming link in it.
    std::shared_ptr<platform::CaptureDevice> again = awaitCamera();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isInUseByAnotherApplication()) << "our own session is no other program";
}

TEST_F(PipeWireCameraTest, SessionStopsForGoodWhenTheProducerVanishesMidStream) {
    std::shared_ptr<platform::CaptureDevice> device = awaitCamera();
    ASSERT_NE(device, nullptr);
    std::shared_ptr<platform::CaptureSession> session = sessionFor(device);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(startAndAwaitFrame(*session));

    camera_->stop();
    EXPECT_TRUE(eventually([&] { return !session->isRunning(); }));
    EXPECT_EQ(session->latestFrame(), nullptr);
    session->startRunning();
    EXPECT_FALSE(session->isRunning());
}

}  // namespace
}  // namespace camera_test
