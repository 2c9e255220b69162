/*
 * Runs capture sessions against the virtual camera. It checks which mode a session picks from the
 * caps written into the node, and the shape of the frames it delivers. It also covers the thread
 * the frame handler runs on, start and stop under contention, behaviour across unplug and replug,
 * refusal of cameras with no usable mode, and that an input goes into one session only. Each case
 * plugs first, so the session is built on a device whose node holds the given modes.
 */
#include <atomic>
#include <cctype>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/camera.h"
#include "support/eventually.h"
#include "support/frame_checks.h"
#include "support/sessions.h"
#include "virtual_camera/virtual_camera.h"

namespace camera_test {
namespace {

using VirtualCameraSession = VirtualCameraTest;

// One parameter case: the caps written into the node, and the frame size the session must deliver
// from them.
struct ModeCase {
    const char* mode;
    int width;
    int height;
};

class VirtualCameraModes : public VirtualCameraTest,
                           public ::testing::WithParamInterface<ModeCase> {};

// The delivered size follows the expected cap: no side is enlarged, and the height is at most 720.
TEST_P(VirtualCameraModes, DeliverOpaqueUnmirroredBgraCappedAt720pNeverEnlarged) {
    std::shared_ptr<platform::CaptureSession> session = sessionFor(plug(GetParam().mode));
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(startAndAwaitFrame(*session));

    std::shared_ptr<const platform::VideoFrame> frame = session->latestFrame();
    EXPECT_EQ(frame->width, GetParam().width);
    EXPECT_EQ(frame->height, GetParam().height);
    // Four bytes per pixel with no row padding.
    EXPECT_EQ(frame->stride, frame->width * 4);
    // A frame handed out through row readers has no pixel buffer to size, so only a whole frame's
    // buffer length is checked.
    if (!frame->rows) {
        EXPECT_EQ(frame->pixels.size(), static_cast<size_t>(frame->stride) * frame->height);
    }
    EXPECT_TRUE(everyAlphaOpaque(*frame));
    EXPECT_TRUE(showsSmpteBarsUnmirrored(*frame));

    session->stopRunning();
    EXPECT_FALSE(session->isRunning());
}

// Worked sizes: 1920x1080 scales by 720/1080 to 1280x720; 1920x1200 scales by 720/1200 to
// 1152x720; 640x480 and 320x240 are already small enough and stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Modes, VirtualCameraModes,
    ::testing::Values(
        ModeCase{"video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1", 1280, 720},
        ModeCase{"video/x-raw,format=YUY2,width=1920,height=1080,framerate=30/1", 1280, 720},
        ModeCase{"video/x-raw,format=I420,width=640,height=480,framerate=60/1", 640, 480},
        ModeCase{"video/x-raw,format=BGRx,width=320,height=240,framerate=15/1", 320, 240},
        ModeCase{"video/x-raw,format=YUY2,width=1920,height=1200,framerate=30/1", 1152, 720},
        // A laptop camera's list, largest first as V4L2 gives it: the fast small mode wins.
        ModeCase{"video/x-raw,format=YUY2,width=1920,height=1080,framerate=5/1; "
                 "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1; "
                 "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1",
                 640, 480},
        // Only MJPEG is fast at a useful size: it is decoded.
        ModeCase{"video/x-raw,format=YUY2,width=1920,height=1080,framerate=5/1; "
                 "image/jpeg,width=1920,height=1080,framerate=30/1; "
                 "image/jpeg,width=1280,height=720,framerate=30/1",
                 1280, 720}),
    [](const auto& info) {
        // gtest parameter names may hold only letters, digits and underscores, so every other
        // character of the caps string becomes '_'.
        std::string name = info.param.mode;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

TEST_F(VirtualCameraSession, TellsItsHandlerOfEachFrameOnTheStreamingThread) {
    std::shared_ptr<platform::CaptureSession> session = sessionFor(plug());
    ASSERT_NE(session, nullptr);
    // Atomics, because the handler writes these on the streaming thread while this thread reads
    // them.
    std::atomic<int> frames = 0;
    // Starts true and turns false for good if any call finds no latest frame; onCallerThread
    // likewise turns true for good.
    std::atomic<bool> frameWasReady = true;
    std::atomic<bool> onCallerThread = false;
    std::thread::id caller = std::this_thread::get_id();
    session->setNewFrameHandler([&] {
        frameWasReady = frameWasReady && session->latestFrame() != nullptr;
        onCallerThread = onCallerThread || std::this_thread::get_id() == caller;
        ++frames;
    });
    session->startRunning();
    EXPECT_TRUE(eventually([&] { return frames >= 3; }));
    session->stopRunning();
    // Cleared before the locals the handler captures by reference go out of scope.
    session->setNewFrameHandler(nullptr);
    EXPECT_TRUE(frameWasReady);
    EXPECT_FALSE(onCallerThread);
}

TEST_F(VirtualCameraSession, StartAndStopAreIdempotentFromAnyThread) {
    std::shared_ptr<platform::CaptureSession> session = sessionFor(plug());
    ASSERT_NE(session, nullptr);
    session->stopRunning();
    EXPECT_FALSE(session->isRunning());
    session->startRunning();
    session->startRunning();
    EXPECT_TRUE(session->isRunning());

    // Two threads each start and stop the session 20 times at once.
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&session] {
            for (int i = 0; i < 20; ++i) {
                session->startRunning();
                session->stopRunning();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    session->stopRunning();
    session->stopRunning();
    EXPECT_FALSE(session->isRunning());

    session->startRunning();
    // A new frame is seen when latestFrame() returns a different pointer from the one taken here.
    auto before = session->latestFrame();
    EXPECT_TRUE(eventually([&] { return session->latestFrame() != before; }))
        << "frames flow again after the storm";
}

TEST_F(VirtualCameraSession, StopsWhenAskedFromItsOwnFrameHandler) {
    std::shared_ptr<platform::CaptureSession> session = sessionFor(plug());
    ASSERT_NE(session, nullptr);
    // A raw pointer, because capturing the shared_ptr in the session's own handler would make the
    // session hold itself alive.
    platform::CaptureSession* raw = session.get();
    session->setNewFrameHandler([raw] { raw->stopRunning(); });
    session->startRunning();
    EXPECT_TRUE(eventually([&] { return !session->isRunning(); }));
}

TEST_F(VirtualCameraSession, StopsWhenTheCameraIsUnpluggedAndResumesWhenItReturns) {
    std::shared_ptr<platform::CaptureSession> session = sessionFor(plug());
    ASSERT_NE(session, nullptr);
    std::atomic<bool> toldOfNoPicture = false;
    session->setNewFrameHandler([&] {
        // On unplug the handler is called once more with no latest frame, which is how a viewer
        // learns to blank its picture.
        if (session->latestFrame() == nullptr) {
            toldOfNoPicture = true;
        }
    });
    ASSERT_TRUE(startAndAwaitFrame(*session));

    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        toldOfNoPicture = false;
        unplug();
        EXPECT_TRUE(eventually([&] { return !session->isRunning(); }));
        EXPECT_TRUE(eventually([&] { return toldOfNoPicture.load(); }));
        EXPECT_EQ(session->latestFrame(), nullptr) << "no frozen picture is left on screen";
        session->startRunning();
        // startRunning() while the node is gone must leave the session stopped.
        EXPECT_FALSE(session->isRunning()) << "nothing to start while the camera is away";

        // Plugging back resumes a session that was running when the camera went away, without
        // another startRunning().
        plug();
        // The first frame may come while the restart is still on its way to reporting it.
        EXPECT_TRUE(
            eventually([&] { return session->isRunning() && session->latestFrame() != nullptr; }));
    }

    // Stopped while away: the camera's return does not start it.
    unplug();
    // Stopping while unplugged clears the wish to run, so the next plug must not restart the
    // session.
    session->stopRunning();
    plug();
    // With a one-second limit eventually() gives false when the session never starts, which is
    // what is expected here.
    EXPECT_FALSE(eventually([&] { return session->isRunning(); }, std::chrono::seconds(1)));
    ASSERT_TRUE(startAndAwaitFrame(*session));
}

TEST_F(VirtualCameraSession, KeepsItsLastPictureWhenStoppedOnPurpose) {
    std::shared_ptr<platform::CaptureSession> session = sessionFor(plug());
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(startAndAwaitFrame(*session));
    session->stopRunning();
    // A deliberate stop keeps the last frame; only an unplug drops it.
    EXPECT_NE(session->latestFrame(), nullptr);
}

TEST_F(VirtualCameraSession, RefusesACameraWithNoModeItCanShow) {
    for (const char* modes : {"video/x-h264,width=1920,height=1080,framerate=30/1",
                              "video/x-raw,format=NOPE,width=640,height=480,framerate=30/1"}) {
        SCOPED_TRACE(modes);
        std::string error;
        auto input = platform::makeCaptureDeviceInput(plug(modes), &error);
        ASSERT_NE(input, nullptr) << error;
        EXPECT_FALSE(platform::makeCaptureSession()->canAddInput(*input));
        unplug();
    }
}

TEST_F(VirtualCameraSession, AsksForAModeTheCamerasElementTakesNotOneItsDeviceListedWrongly) {
    std::shared_ptr<platform::CaptureDevice> device =
        plug("video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1");
    // Rewritten in place: the device, and the modes it lists, stay; the element offers these.
    std::ofstream(node()) << "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1";
    std::shared_ptr<platform::CaptureSession> session = sessionFor(device);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(startAndAwaitFrame(*session));
    // 640 wide: the session took the mode the element offers now, not the 1280 the device listed
    // when it appeared.
    EXPECT_EQ(session->latestFrame()->width, 640);
    session->stopRunning();
    unplug();

    device = plug("video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1");
    // The element now offers only H.264, so the input is refused even though the device listed a
    // raw mode.
    std::ofstream(node()) << "video/x-h264,width=1280,height=720,framerate=30/1";
    std::string error;
    auto input = platform::makeCaptureDeviceInput(device, &error);
    ASSERT_NE(input, nullptr) << error;
    EXPECT_FALSE(platform::makeCaptureSession()->canAddInput(*input));
}

TEST_F(VirtualCameraSession, TakesEachInputOnce) {
    std::shared_ptr<platform::CaptureDevice> device = plug();
    std::string error;
    auto input = platform::makeCaptureDeviceInput(device, &error);
    ASSERT_NE(input, nullptr) << error;
    auto first = platform::makeCaptureSession();
    auto second = platform::makeCaptureSession();
    ASSERT_TRUE(first->canAddInput(*input));
    first->addInput(input);
    EXPECT_FALSE(first->canAddInput(*input));
    // Once added to a session, the input is refused by that session and by any other.
    EXPECT_FALSE(second->canAddInput(*input));
}

}  // namespace
}  // namespace camera_test
