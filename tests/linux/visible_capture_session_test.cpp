/*
 * Tests the session returned by VisibleCaptureSession::wrap, which runs the wrapped camera only
 * while the overlay can be seen. It keeps reporting the user's start or stop request on its own.
 * Overlay state is set through the global setOverlayHidden and reset in TearDown. The fake camera
 * records starts and stops and exposes the frame handler the wrapper installs. Changes that may
 * land on another thread are waited for with eventually.
 */
#include "platform/linux/visibility/visible_capture_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/linux/visibility/overlay_visibility.h"

namespace platform::linux_desktop {
namespace {

// A camera that runs when told and can fail on its own.
class FakeCamera : public CaptureSession {
public:
    void setSessionPreset(SessionPreset) override {}
    bool canAddInput(const CaptureDeviceInput&) const override { return true; }
    void addInput(std::shared_ptr<CaptureDeviceInput>) override {}
    bool isRunning() const override { return running; }
    void startRunning() override { running = true; }
    void stopRunning() override { running = false; }
    std::shared_ptr<const VideoFrame> latestFrame() const override { return frame; }
    void setNewFrameHandler(std::function<void()> handler) override { onFrame = handler; }

    // Atomic because the test polls it while the wrapper may switch it after setOverlayHidden
    // returns.
    std::atomic<bool> running = false;
    std::shared_ptr<const VideoFrame> frame = std::make_shared<VideoFrame>();
    std::function<void()> onFrame;
};

// Polls up to 500 times, 2 ms apart, about one second, then gives the condition one last check.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 500 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return condition();
}

class VisibleCaptureSessionTest : public ::testing::Test {
protected:
    void TearDown() override { setOverlayHidden(OverlayHidden::no); }

    std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>();
    // The test drives the wrapper and checks the fake directly through camera.
    std::shared_ptr<CaptureSession> session = VisibleCaptureSession::wrap(camera);
};

TEST_F(VisibleCaptureSessionTest, TheCameraRunsOnlyWhileSeenAndTheSessionKeepsReportingTheRequest) {
    setOverlayHidden(OverlayHidden::noCompositor);
    session->startRunning();
    EXPECT_TRUE(session->isRunning());
    EXPECT_FALSE(camera->running);
    // The request is recorded but the camera stays off while the overlay is hidden.
    EXPECT_EQ(session->latestFrame(), nullptr);

    setOverlayHidden(OverlayHidden::no);
    ASSERT_TRUE(eventually([&] { return camera->running.load(); }));
    EXPECT_TRUE(session->isRunning());
    // No picture from before the pause until the camera sends a new one.
    EXPECT_EQ(session->latestFrame(), nullptr);
    // Calls the handler the wrapper installed on the camera, as a new frame arriving would.
    camera->onFrame();
    EXPECT_EQ(session->latestFrame(), camera->frame);

    setOverlayHidden(OverlayHidden::noCompositor);
    ASSERT_TRUE(eventually([&] { return !camera->running; }));
    EXPECT_TRUE(session->isRunning());

    // Stopped by its user while paused: it stays off when the overlay can be seen again.
    session->stopRunning();
    EXPECT_FALSE(session->isRunning());
    setOverlayHidden(OverlayHidden::no);
    // A restart that should not happen cannot be polled for, so the test waits a fixed 50 ms and
    // then checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(camera->running);
}

TEST_F(VisibleCaptureSessionTest, ACameraThatFailsOnItsOwnIsNotRunningSoItsUserStartsItAgain) {
    session->startRunning();
    // With the overlay seen, the camera is started at once, with no wait.
    EXPECT_TRUE(camera->running);
    camera->running = false;
    // When the overlay is seen, isRunning follows the camera itself, so a camera that stopped by
    // itself reads as stopped.
    EXPECT_FALSE(session->isRunning());
    session->startRunning();
    EXPECT_TRUE(camera->running);
}

}  // namespace
}  // namespace platform::linux_desktop
