/*
 * Checks chooseCameraMode on mode lists shaped like real cameras, each tried in its own order,
 * reversed and rotated, so the choice must depend on the modes alone. Also checks that it gives no
 * answer when no mode is usable, and the text describe writes for the log.
 */
#include "platform/linux/camera/capture/camera_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform::gst {
namespace {

using Encoding = CameraMode::Encoding;

// rate over per is frames per second; NTSC's 29.97 is 30000 over 1001.
CameraMode raw(const char* format, int width, int height, int rate, int per = 1) {
    return {Encoding::raw, format, width, height, rate, per};
}

CameraMode mjpeg(int width, int height, int rate) {
    return {Encoding::mjpeg, "", width, height, rate, 1};
}

struct Camera {
    std::string name;
    // Largest first, as V4L2 lists them.
    std::vector<CameraMode> modes;
    CameraMode chosen;
};

class CameraModeChoice : public ::testing::TestWithParam<Camera> {};

TEST_P(CameraModeChoice, PutsMotionFirstWhateverTheListsOrder) {
    std::vector<CameraMode> modes = GetParam().modes;
    // Describing the result in the failure message shows which mode was picked instead.
    EXPECT_EQ(chooseCameraMode(modes), GetParam().chosen) << describe(*chooseCameraMode(modes));
    std::reverse(modes.begin(), modes.end());
    EXPECT_EQ(chooseCameraMode(modes), GetParam().chosen);
    // Rotating by half puts the middle of the list first: with three modes, the second one leads.
    std::rotate(modes.begin(), modes.begin() + modes.size() / 2, modes.end());
    EXPECT_EQ(chooseCameraMode(modes), GetParam().chosen);
}

// As the cases show: a rate of 24 or more counts as smooth, and all smooth rates rank alike, so
// size then decides toward 1280x720; a smooth mode beats a larger slow one (Laptop takes 640x480
// at 30 over 1280x720 at 10); 30 is taken over 60 at the same size; with nothing smooth the
// fastest wins; a tiny raw mode loses to a useful MJPEG size; only larger sizes take the smallest;
// and YUY2 wins over NV12 at the same size and rate.
INSTANTIATE_TEST_SUITE_P(
    Cameras, CameraModeChoice,
    ::testing::Values(
        Camera{"Laptop",
               {raw("YUY2", 1920, 1080, 5), raw("YUY2", 1280, 720, 10), raw("YUY2", 640, 480, 30)},
               raw("YUY2", 640, 480, 30)},
        // Full size only compressed: the smooth mode within 1280x720, decoded.
        Camera{"UsbFullHd",
               {raw("YUY2", 1920, 1080, 5), raw("YUY2", 1280, 720, 10), raw("YUY2", 640, 360, 15),
                mjpeg(1920, 1080, 30), mjpeg(1280, 720, 30), mjpeg(640, 480, 30)},
               mjpeg(1280, 720, 30)},
        // The same camera with a smooth uncompressed mode of a useful size keeps it.
        Camera{"UsbWithSmoothRaw",
               {raw("YUY2", 1920, 1080, 5), raw("YUY2", 640, 480, 30), mjpeg(1920, 1080, 30),
                mjpeg(1280, 720, 30)},
               raw("YUY2", 640, 480, 30)},
        Camera{"MjpegOnly",
               {mjpeg(1920, 1080, 30), mjpeg(1280, 720, 30), mjpeg(640, 480, 30)},
               mjpeg(1280, 720, 30)},
        // Only larger than wanted: the smallest of them, scaled down.
        Camera{"MjpegOnlyLarge",
               {mjpeg(3840, 2160, 30), mjpeg(1920, 1080, 30)},
               mjpeg(1920, 1080, 30)},
        Camera{"SixtyFps", {raw("YUY2", 1280, 720, 60)}, raw("YUY2", 1280, 720, 60)},
        Camera{"SixtyOrThirty",
               {raw("YUY2", 1280, 720, 60), raw("YUY2", 1280, 720, 30)},
               raw("YUY2", 1280, 720, 30)},
        Camera{"Nv12",
               {raw("NV12", 1280, 720, 30), raw("NV12", 640, 480, 30)},
               raw("NV12", 1280, 720, 30)},
        Camera{"FourByThree",
               {raw("YUY2", 1600, 1200, 5), raw("YUY2", 800, 600, 20), raw("YUY2", 640, 480, 30),
                raw("YUY2", 320, 240, 30)},
               raw("YUY2", 640, 480, 30)},
        // Every rate from 24 up is smooth: then size decides.
        Camera{"SmoothRatesRankAlike",
               {raw("YUY2", 1280, 720, 25), raw("YUY2", 640, 480, 30)},
               raw("YUY2", 1280, 720, 25)},
        Camera{"NtscRate",
               {raw("YUY2", 640, 480, 30000, 1001), raw("YUY2", 640, 480, 15)},
               raw("YUY2", 640, 480, 30000, 1001)},
        // Nothing smooth: the fastest wins over the larger.
        Camera{"NothingSmooth",
               {raw("YUY2", 1280, 720, 10), raw("YUY2", 640, 480, 15)},
               raw("YUY2", 640, 480, 15)},
        // A tiny uncompressed mode does not beat a decoded picture of a useful size.
        Camera{"TinyRawOrMjpeg",
               {mjpeg(1280, 720, 30), raw("YUY2", 320, 240, 30)},
               mjpeg(1280, 720, 30)},
        Camera{"SameModeTwoFormats",
               {raw("NV12", 640, 480, 30), raw("YUY2", 640, 480, 30)},
               raw("YUY2", 640, 480, 30)}),
    [](const auto& info) { return info.param.name; });

TEST(CameraModeChoice, HasNoAnswerWithoutAUsableMode) {
    EXPECT_EQ(chooseCameraMode({}), std::nullopt);
    // Each mode is broken in one way: a zero width, a zero rate, and a zero rate denominator; none
    // of them may be chosen.
    const std::vector<CameraMode> broken{raw("YUY2", 0, 480, 30), raw("YUY2", 640, 480, 0),
                                         raw("YUY2", 640, 480, 30, 0)};
    EXPECT_EQ(chooseCameraMode(broken), std::nullopt);
}

// MJPEG modes carry no format, so describe names the encoding instead, and it writes the rate as a
// fraction.
TEST(CameraModeChoice, DescribesAModeForTheLog) {
    EXPECT_EQ(describe(raw("YUY2", 640, 480, 30)), "YUY2 640x480 at 30/1 fps");
    EXPECT_EQ(describe(mjpeg(1280, 720, 30)), "MJPEG 1280x720 at 30/1 fps");
}

}  // namespace
}  // namespace platform::gst
