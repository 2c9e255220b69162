#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

#include "pipewire/pipewire_server.h"
#include "platform/camera.h"
#include "support/eventually.h"
#include "support/frame_checks.h"
#include "support/process.h"
#include "support/sessions.h"

namespace camera_test {
namespace {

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

TEST_F(PipeWireCameraTest, SessionResumesEachTimeTheCameraReturnsAndBusyFollowsTheNewNode) {
    std::shared_ptr<platform::CaptureDevice> device = awaitCamera();
    ASSERT_NE(device, nullptr);
    std::shared_ptr<platform::CaptureSession> session = sessionFor(device);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(startAndAwaitFrame(*session));

    for (int cycle = 0; cycle < 10; ++cycle) {
        SCOPED_TRACE(cycle);
        camera_.reset();
        ASSERT_TRUE(eventually([&] { return !session->isRunning(); }));
        EXPECT_EQ(session->latestFrame(), nullptr);
        camera_.emplace();
        // The first frame may come while the restart is still on its way to reporting it.
        ASSERT_TRUE(
            eventually([&] { return session->isRunning() && session->latestFrame() != nullptr; }));
    }

    // Our session is linked to the camera's newest node; a viewer linked beside it is another
    // program's, whether or not frames reach it (and however briefly the session manager keeps
    // a second consumer's link).
    EXPECT_FALSE(device->isInUseByAnotherApplication());
    std::atomic<bool> seenBusy = false;
    auto observation = device->observeInUseByAnotherApplication(
        platform::keyValueObservingOptionNew, [&](std::optional<bool> busy) {
            if (busy.value_or(false)) {
                seenBusy = true;
            }
        });
    PipeWireViewer viewer;
    EXPECT_TRUE(eventually([&] { return seenBusy.load(); }));
    viewer.stop();
    EXPECT_TRUE(eventually([&] { return !device->isInUseByAnotherApplication(); }));
}

TEST_F(PipeWireCameraTest, BusyFollowsTheLastOfManyQuickLinksWithoutGrowing) {
    std::shared_ptr<platform::CaptureDevice> device = awaitCamera();
    ASSERT_NE(device, nullptr);
    PipeWireViewer viewer(false);
    ASSERT_TRUE(eventually([&] { return device->isInUseByAnotherApplication(); }));
    const std::size_t descriptors = openDescriptors();

    // Another client cuts the viewer's link and makes it again, as fast as it can.
    const std::string link =
        "pw-link " + std::string(PipeWireCamera::name) + ":out_0 " + PipeWireViewer::port;
    const std::string unlink = "pw-link -d" + link.substr(7);
    auto repeat = [&](int times, const std::string& first, const std::string& second) {
        return Process({"/bin/sh", "-c",
                        "for i in $(seq " + std::to_string(times) + "); do " + first + " && " +
                            second + " || exit 1; done; " + first})
            .wait();
    };
    // Once the viewer streams, its port outlives its links; each run ends on `first`.
    ASSERT_TRUE(eventually([&] { return repeat(1, unlink, link) == 0; }));
    EXPECT_TRUE(eventually([&] { return !device->isInUseByAnotherApplication(); }));
    ASSERT_EQ(repeat(200, link, unlink), 0);
    EXPECT_TRUE(eventually([&] { return device->isInUseByAnotherApplication(); }));
    // The first round has filled whatever caches the libraries keep; the second must not add.
    const std::size_t heap = heapInUse();
    ASSERT_EQ(repeat(200, unlink, link), 0);
    EXPECT_TRUE(eventually([&] { return !device->isInUseByAnotherApplication(); }));
    EXPECT_EQ(openDescriptors(), descriptors);
    // Anything kept per link, however small, would add up over 200 of them.
    EXPECT_LT(static_cast<long>(heapInUse()) - static_cast<long>(heap), 200L * 16);
}

}  // namespace
}  // namespace camera_test
