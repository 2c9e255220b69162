/*
 * Checks the YUY2-to-BGRA row converters. The first test runs yuy2Row() with the matrix that
 * yuvMatrixOf derives from a stream's caps, over random input. It compares every channel with the
 * colorimetry's equations in double precision and allows at most one level of difference. The
 * second test requires the vector row, where the processor has one, to match the portable row byte
 * for byte across widths around its vector size.
 */
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/camera/picture/yuy2_rows.h"

namespace platform::gst {
namespace {

// Seeding makes every run see the same bytes; the cast keeps the low byte of each 32-bit draw.
std::vector<std::uint8_t> randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

GstVideoInfo yuy2Info(const char* colorimetry, int width, int height) {
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "YUY2", "width",
                                        G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                        "colorimetry", G_TYPE_STRING, colorimetry, nullptr);
    GstVideoInfo info;
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(gst_video_info_from_caps(&info, caps)) << colorimetry;
    gst_caps_unref(caps);
    return info;
}

struct Colorimetry {
    const char* caps;
    // Kr and Kb are the luma weights of red and blue; green's weight follows as 1 - Kr - Kb.
    double kr, kb;
    // Full range puts black at 0 with a scale of 1. Narrow range puts black at 16 and spans 219
    // luma and 224 chroma levels.
    bool fullRange;
};

// The standard's equations in double precision, rounded and clamped.
std::uint8_t exact(double value) {
    // Rounds, then clamps: 260.4 becomes 255 and -3.2 becomes 0, as happens for samples outside
    // the nominal range.
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Every sample value, in and out of the nominal ranges, under the colorimetries cameras state:
// the colorimetry of the caps chooses the equations, and the fixed point stays within a level.
TEST(Yuy2ToBgra, FollowsTheColorimetryOfTheCaps) {
    gst_init(nullptr, nullptr);
    const int width = 64, height = 8;
    const auto yuy2 = randomBytes(width * height * 2, 5);
    for (const Colorimetry& c :
         {Colorimetry{"bt601", 0.299, 0.114, false}, Colorimetry{"bt709", 0.2126, 0.0722, false},
          Colorimetry{"bt2020", 0.2627, 0.0593, false}, Colorimetry{"1:4:0:0", 0.299, 0.114, true},
          Colorimetry{"1:3:0:0", 0.2126, 0.0722, true}}) {
        const GstVideoInfo info = yuy2Info(c.caps, width, height);
        // Rows are read width*2 bytes apart, so the caps must give a stride without padding.
        ASSERT_EQ(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), width * 2);
        std::vector<std::uint8_t> bgra(std::size_t(width) * height * 4);
        for (int row = 0; row < height; ++row)
            yuy2Row()(&yuy2[std::size_t(row) * width * 2], &bgra[std::size_t(row) * width * 4],
                      width, yuvMatrixOf(info));
        // Narrow range stretches 219 luma levels and 224 chroma levels to 255.
        const double luma = c.fullRange ? 1.0 : 255.0 / 219,
                     chroma = c.fullRange ? 1.0 : 255.0 / 224;
        const double black = c.fullRange ? 0 : 16, kg = 1 - c.kr - c.kb;
        int worst = 0;
        for (int i = 0; i < width * height; ++i) {
            // Each 4-byte pair is Y0 U Y1 V. Pixel i takes its own Y from byte 2i and shares U and
            // V with its neighbour.
            const std::uint8_t* pair = &yuy2[4 * (i / 2)];
            const double y = (yuy2[2 * i] - black) * luma;
            const double u = (pair[1] - 128) * chroma, v = (pair[3] - 128) * chroma;
            // Blue, green and red in BGRA order. Narrow-range Y 235 with U and V at 128 gives 255
            // in each.
            const std::uint8_t expected[4] = {
                exact(y + 2 * (1 - c.kb) * u),
                exact(y - 2 * c.kb * (1 - c.kb) / kg * u - 2 * c.kr * (1 - c.kr) / kg * v),
                exact(y + 2 * (1 - c.kr) * v), 255};
            for (int channel = 0; channel < 4; ++channel) {
                worst = std::max(worst, std::abs(bgra[4 * i + channel] - expected[channel]));
            }
        }
        EXPECT_LE(worst, 1) << c.caps;
    }
}

// Rows of every length around the vector width, under narrow and full range: the vector row gives
// the portable row's bytes.
TEST(Yuy2ToBgra, TheVectorRowGivesThePortableRowsBytes) {
    const Yuy2Row vector = avx2Yuy2Row();
    // An empty row means this processor has no vector row.
    if (!vector) {
        GTEST_SKIP() << "this processor has no vector row";
    }
    const auto yuy2 = randomBytes(2 * 100, 9);
    for (const YuvMatrix& matrix :
         {YuvMatrix::of(0.299, 0.114, 16, 219, 224), YuvMatrix::of(0.2126, 0.0722, 0, 255, 255)}) {
        // Widths 1 and other odd counts end on half a pair. Widths 15–17, 31–33 and 63–65 straddle
        // multiples of 16 and 32, which exercises the end of the vector loop.
        for (int width : {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 70, 100}) {
            std::vector<std::uint8_t> expected(4 * width), actual(4 * width);
            // The input holds 100 pixels, enough for the widest row, and both rows read the same
            // leading width pixels.
            portableYuy2Row()(yuy2.data(), expected.data(), width, matrix);
            vector(yuy2.data(), actual.data(), width, matrix);
            EXPECT_EQ(actual, expected) << "width " << width << ", black at " << matrix.yOffset;
        }
    }
}

}  // namespace
}  // namespace platform::gst
