#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "pipewire/pipewire_server.h"
#include "platform/camera.h"
#include "platform/linux/visibility/camera_unusable.h"
#include "support/eventually.h"
#include "support/frame_checks.h"
#include "support/sessions.h"

// Our own PipeWire stream: the mode it asks a camera for, the picture it delivers, and what it
// leaves behind after many starts and stops and after PipeWire restarts under it.
namespace camera_test {
namespace {

// A digest of the bars' noise corner (bottom right), which differs from one frame to the next.
std::uint64_t noiseDigest(const platform::VideoFrame& frame) {
    std::uint64_t digest = 1469598103934665603ull;
    const int y = frame.height * 15 / 16;
    for (int x = frame.width * 7 / 8; x < frame.width; ++x) {
        const Bgra pixel = pixelAt(frame, x, y);
        for (std::uint8_t channel : {pixel.b, pixel.g, pixel.r}) {
            digest = (digest ^ channel) * 1099511628211ull;
        }
    }
    return digest;
}

// Whether the session goes on showing new pictures: `wanted` changes of the picture are seen.
// How fast they come is not checked, only that they keep coming.
bool pictureMoves(platform::CaptureSession& session, int wanted = 10) {
    std::optional<std::uint64_t> last;
    int changes = 0;
    return eventually([&] {
        std::shared_ptr<const platform::VideoFrame> frame = session.latestFrame();
        if (frame) {
            const std::uint64_t digest = noiseDigest(*frame);
            changes += last && *last != digest ? 1 : 0;
            last = digest;
        }
        return changes >= wanted;
    });
}

std::string yuy2(int width, int height, int rate) {
    return "video/x-raw,format=YUY2,width=" + std::to_string(width) +
           ",height=" + std::to_string(height) + ",framerate=" + std::to_string(rate) + "/1";
}

std::string mjpeg(int width, int height, int rate) {
    return "image/jpeg,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
           ",framerate=" + std::to_string(rate) + "/1";
}

std::string raw(const std::string& format, int width, int height, int rate) {
    return "video/x-raw,format=" + format + ",width=" + std::to_string(width) +
           ",height=" + std::to_string(height) + ",framerate=" + std::to_string(rate) + "/1";
}

struct CameraCase {
    const char* camera;
    // As the camera lists them, largest first as V4L2 does.
    std::vector<std::string> modes;
    std::string chosen;
    int width;
    int height;
};

TEST(PipeWireStreamTest, AsksEachCameraForTheModeThatPutsMotionFirstAndShowsItsMovingPicture) {
    const CameraCase cases[] = {
        {"laptop",
         {yuy2(1920, 1080, 5), yuy2(1280, 720, 10), yuy2(640, 480, 30)},
         yuy2(640, 480, 30),
         640,
         480},
        {"1080p USB camera",
         {yuy2(1920, 1080, 5), mjpeg(1920, 1080, 30), mjpeg(1280, 720, 30)},
         mjpeg(1280, 720, 30),
         1280,
         720},
        {"MJPEG only",
         {mjpeg(640, 480, 30), mjpeg(1280, 720, 30)},
         mjpeg(1280, 720, 30),
         1280,
         720},
        {"NV12", {raw("NV12", 1280, 720, 30)}, raw("NV12", 1280, 720, 30), 1280, 720},
        {"I420", {raw("I420", 640, 480, 30)}, raw("I420", 640, 480, 30), 640, 480},
        {"BGRx", {raw("BGRx", 640, 480, 30)}, raw("BGRx", 640, 480, 30), 640, 480},
        {"4:3", {yuy2(1280, 960, 15), yuy2(960, 720, 30)}, yuy2(960, 720, 30), 960, 720},
    };
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.camera);
        awaitNoCamera();
        PipeWireCamera camera(c.modes);
        std::shared_ptr<platform::CaptureDevice> device = awaitCamera();
        ASSERT_NE(device, nullptr);
        std::shared_ptr<platform::CaptureSession> session = sessionFor(device);
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(startAndAwaitFrame(*session));
        EXPECT_EQ(camera.chosenMode(), c.chosen);
        std::shared_ptr<const platform::VideoFrame> frame = session->latestFrame();
        EXPECT_EQ(frame->width, c.width);
        EXPECT_EQ(frame->height, c.height);
        EXPECT_TRUE(everyAlphaOpaque(*frame));
        EXPECT_TRUE(showsSmpteBarsUnmirrored(*frame));
        EXPECT_TRUE(pictureMoves(*session));
        session->stopRunning();
    }
}

// Stops land while frames are on their way: every other cycle waits for a frame first. Freed
// memory is scribbled over, so a callback that reached a stream already gone would crash.
TEST(PipeWireStreamTest, FiveHundredStartsAndStopsLeaveNoDescriptorAndNoMemoryBehind) {
    PipeWireCamera camera;
    std::shared_ptr<platform::CaptureDevice> device = awaitCamera();
    ASSERT_NE(device, nullptr);
    std::shared_ptr<platform::CaptureSession> session = sessionFor(device);
    ASSERT_NE(session, nullptr);
    std::atomic<int> frames = 0;
    session->setNewFrameHandler([&] { ++frames; });
    mallopt(M_PERTURB, 0xa5);
    auto cycle = [&](int round) {
        const int seen = frames;
        session->startRunning();
        if (round % 2 == 0) {
            EXPECT_TRUE(eventually([&] { return frames > seen; })) << "round " << round;
        }
        session->stopRunning();
    };
    // The first rounds fill whatever caches the libraries keep.
    constexpr int warmUp = 20;
    for (int round = 0; round < warmUp; ++round) {
        cycle(round);
    }
    const std::size_t descriptors = openDescriptors();
    const std::size_t heap = heapInUse();
    for (int round = warmUp; round < 500; ++round) {
        cycle(round);
    }
    mallopt(M_PERTURB, 0);
    EXPECT_EQ(openDescriptors(), descriptors);
    // A frame, a thread's stack or a connection kept per cycle would add up to megabytes. A
    // little does stay when stops land while the link is still being made (some 150 bytes a
    // cycle here, inside the libraries).
    EXPECT_LT(static_cast<long>(heapInUse()) - static_cast<long>(heap), (500L - warmUp) * 512);
    session->startRunning();
    EXPECT_TRUE(pictureMoves(*session));
}

// PipeWire, its session manager and the camera all restart while the picture shows, as an
// upgrade of the user's services does. The recovery times, from the moment the services stop,
// are recorded in the test's report.
TEST(PipeWireStreamTest, PictureAndBusyWatchReturnByThemselvesAfterEachPipeWireRestart) {
    std::optional<PipeWireCamera> camera;
    camera.emplace();
    std::shared_ptr<platform::CaptureDevice> device = awaitCamera();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->isInUseByAnotherApplication());
    std::shared_ptr<platform::CaptureSession> session = sessionFor(device);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(startAndAwaitFrame(*session));
    ASSERT_TRUE(pictureMoves(*session));

    std::optional<std::size_t> descriptors;
    std::optional<std::size_t> heap;
    for (int restart = 0; restart < 5; ++restart) {
        SCOPED_TRACE(restart);
        const auto down = std::chrono::steady_clock::now();
        camera.reset();
        PipeWireServer::current().stopServices();
        // Meanwhile the tray can say why there is no picture.
        EXPECT_TRUE(eventually([] { return platform::linux_desktop::cameraServiceMissing(); }));
        PipeWireServer::current().startServices();
        camera.emplace();
        ASSERT_TRUE(pictureMoves(*session));
        RecordProperty("recovery_ms_" + std::to_string(restart),
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - down)
                                          .count()));
        // The first restart fills whatever caches the libraries keep.
        if (!descriptors) {
            descriptors = openDescriptors();
            heap = heapInUse();
        }
    }
    EXPECT_FALSE(platform::linux_desktop::cameraServiceMissing());
    EXPECT_EQ(openDescriptors(), *descriptors);
    EXPECT_LT(static_cast<long>(heapInUse()) - static_cast<long>(*heap), 64L * 1024);

    // The busy watch is connected again: another program's stream makes the camera busy.
    EXPECT_FALSE(device->isInUseByAnotherApplication());
    session->stopRunning();
    PipeWireViewer viewer;
    EXPECT_TRUE(eventually([&] { return device->isInUseByAnotherApplication(); }));
}

}  // namespace
}  // namespace camera_test
