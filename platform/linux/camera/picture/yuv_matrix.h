#pragma once

#include <gst/video/video.h>

#include <cstdint>

namespace platform::gst {

// A Y'CbCr to R'G'B' conversion in fixed point, for 8-bit samples: coefficients in 8192ths of
// output levels per input level, after the black level (Y) or the neutral level (Cb, Cr) is
// taken off.
struct YuvMatrix {
    std::int16_t yOffset = 16;
    std::int16_t cy = 0;  // Y to each of R, G, B
    std::int16_t rv = 0;  // Cr to R
    std::int16_t gu = 0;  // Cb to G
    std::int16_t gv = 0;  // Cr to G
    std::int16_t bu = 0;  // Cb to B

    // From the luma weights of red and blue and the range: black at `yOffset`, `yScale` levels
    // from black to white, `cScale` levels across each chroma axis.
    static YuvMatrix of(double kr, double kb, int yOffset, int yScale, int cScale);
};

// The conversion GStreamer's own converter applies to pictures of this format and colorimetry
// (BT.601 when the colorimetry names no Y'CbCr matrix).
YuvMatrix yuvMatrixOf(const GstVideoInfo& info);

}  // namespace platform::gst
