/*
 * Checks copyOpaqueBgra, which copies BGRA rows from a buffer with any stride into a VideoFrame
 * packed at four bytes a pixel. The frame's width, height and stride are set from the call. Its
 * pixel storage ends up exactly the packed size, even when it held more before. With the alpha
 * flag set, every alpha byte comes out 255; with it clear, each row's first width*4 bytes are kept
 * as they are.
 */
#include "platform/linux/camera/picture/frame_copy.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::gst {
namespace {

TEST(CopyOpaqueBgra, PacksRowsAndMakesEveryPixelOpaqueWhenTheCameraHadAlpha) {
    // Stride 16 against 3*4 = 12 bytes of pixels leaves 4 bytes of padding on each row, and those
    // bytes must not reach the output.
    const int width = 3, height = 2, stride = 16;  // 4 bytes of row padding
    std::vector<std::uint8_t> source(stride * height, 0xEE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &source[y * stride + x * 4];
            p[0] = static_cast<std::uint8_t>(10 * y + x);  // B
            p[1] = 100;                                    // G
            p[2] = 200;                                    // R
            p[3] = static_cast<std::uint8_t>(x * 40);      // A, as a converter may leave it
        }
    }
    VideoFrame frame;
    // Starting with 1000 bytes checks that the result is resized to 3*2*4 = 24 bytes, not written
    // into the front of the old storage.
    frame.pixels.assign(1000, 7);  // larger storage from an earlier frame

    copyOpaqueBgra(source.data(), stride, width, height, true, frame);

    EXPECT_EQ(frame.width, width);
    EXPECT_EQ(frame.height, height);
    EXPECT_EQ(frame.stride, width * 4);
    std::vector<std::uint8_t> expected;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blue is 10*y + x, so the pixel at x 1, y 1 gets 11. Alpha is 255 whatever x*40 the
            // source held.
            expected.insert(expected.end(), {static_cast<std::uint8_t>(10 * y + x), 100, 200, 255});
        }
    }
    EXPECT_EQ(frame.pixels, expected);
}

TEST(CopyOpaqueBgra, TakesRowsAsTheyAreWhenTheConverterMadeThemOpaque) {
    // Padded rows, then rows without padding (copied in one piece).
    for (int stride : {12, 8}) {
        std::vector<std::uint8_t> source(stride * 2);
        for (size_t i = 0; i < source.size(); ++i) {
            source[i] = static_cast<std::uint8_t>(i);
        }
        VideoFrame frame;
        copyOpaqueBgra(source.data(), stride, 2, 2, false, frame);
        // Each 2-pixel row is 8 bytes. With stride 12 the expected bytes are 0..7 then 12..19;
        // with stride 8 they are simply 0..15.
        std::vector<std::uint8_t> expected(source.begin(), source.begin() + 8);
        expected.insert(expected.end(), source.begin() + stride, source.begin() + stride + 8);
        EXPECT_EQ(frame.pixels, expected) << "stride " << stride;
    }
}

}  // namespace
}  // namespace platform::gst
