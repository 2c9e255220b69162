/*
 * Parses caps strings with GStreamer and checks what cameraModes makes of them: one mode for each
 * fixed format, size and rate, one value taken from each range, nothing for encodings it does not
 * use or for caps without a size and rate. capsFor is checked by reading its fixed caps back into
 * the same mode.
 */
#include "platform/linux/camera/capture/camera_caps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/camera/capture/gst_setup.h"

namespace platform::gst {
namespace {

using Encoding = CameraMode::Encoding;

std::vector<CameraMode> modesOf(const char* caps) {
    // GStreamer must be set up before any caps are parsed.
    ensureGstreamer();
    MiniObjectPtr<GstCaps> parsed(gst_caps_from_string(caps));
    EXPECT_TRUE(parsed) << caps;
    return cameraModes(parsed.get());
}

TEST(CameraCaps, ListsEachFormatSizeAndRateAsAMode) {
    // As V4L2 reports a camera: a structure per size, its rates listed.
    const auto modes = modesOf(
        "video/x-raw, format=YUY2, width=1920, height=1080, framerate={ 5/1 }; "
        "video/x-raw, format=YUY2, width=640, height=480, framerate={ 30/1, 15/1 }; "
        "image/jpeg, width=1280, height=720, framerate=30/1; "
        "video/x-h264, width=1920, height=1080, framerate=30/1");
    // The H.264 structure yields no mode, a rate list gives one mode per rate in list order, and
    // MJPEG carries an empty format.
    const std::vector<CameraMode> expected{
        {Encoding::raw, "YUY2", 1920, 1080, 5, 1},
        {Encoding::raw, "YUY2", 640, 480, 30, 1},
        {Encoding::raw, "YUY2", 640, 480, 15, 1},
        {Encoding::mjpeg, "", 1280, 720, 30, 1},
    };
    EXPECT_EQ(modes, expected);
}

TEST(CameraCaps, TakesFromARangeTheValueNearestWhatTheOverlayWants) {
    struct Case {
        const char* caps;
        CameraMode mode;
    };
    // Each range resolves toward 1280x720 at 30: the first range holds those values; the second is
    // capped at 640x480 and 15; the third starts at 1920x1080 and 50, so its lower ends are taken.
    const Case cases[] = {
        {"video/x-raw, format=NV12, width=[1, 4096], height=[1, 2160], framerate=[1/1, 60/1]",
         {Encoding::raw, "NV12", 1280, 720, 30, 1}},
        {"video/x-raw, format=I420, width=[16, 640], height=[16, 480], framerate=[0/1, 15/1]",
         {Encoding::raw, "I420", 640, 480, 15, 1}},
        {"image/jpeg, width=[1920, 3840], height=[1080, 2160], framerate=[50/1, 60/1]",
         {Encoding::mjpeg, "", 1920, 1080, 50, 1}},
    };
    for (const Case& each : cases) {
        const auto modes = modesOf(each.caps);
        ASSERT_EQ(modes.size(), 1u) << each.caps;
        EXPECT_EQ(modes[0], each.mode) << each.caps;
    }
}

TEST(CameraCaps, MakesFixedCapsForAMode) {
    ensureGstreamer();
    for (const CameraMode& mode : {CameraMode{Encoding::raw, "YUY2", 640, 480, 30, 1},
                                   CameraMode{Encoding::mjpeg, "", 1280, 720, 30000, 1001}}) {
        MiniObjectPtr<GstCaps> caps = capsFor(mode);
        EXPECT_TRUE(gst_caps_is_fixed(caps.get()));
        EXPECT_EQ(cameraModes(caps.get()), std::vector<CameraMode>{mode});
    }
}

TEST(CameraCaps, NothingToShowFromAnyOrEmptyCaps) {
    ensureGstreamer();
    EXPECT_TRUE(cameraModes(nullptr).empty());
    MiniObjectPtr<GstCaps> any(gst_caps_new_any());
    EXPECT_TRUE(cameraModes(any.get()).empty());
    // A structure with a format but no size or rate yields no mode.
    EXPECT_TRUE(modesOf("video/x-raw, format=YUY2").empty());
}

}  // namespace
}  // namespace platform::gst
