#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/linux/camera/picture/yuv_matrix.h"

namespace platform::gst {

// Converts `width` pixels of a YUY2 row (Y0 Cb Y1 Cr for each pair of pixels) into opaque BGRA.
// Both pixels of a pair take the pair's chroma sample, as GStreamer's converter does with its
// chroma filtering off. Every variant computes exactly the same bytes.
using Yuy2Row = void (*)(const std::uint8_t* yuy2, std::uint8_t* bgra, int width,
                         const YuvMatrix& matrix);

Yuy2Row portableYuy2Row();
// Null unless this processor runs AVX2.
Yuy2Row avx2Yuy2Row();
// The fastest variant this processor runs.
Yuy2Row yuy2Row();

// The arithmetic of every variant, on 16-bit lanes: a sample less its offset, in 128ths, times
// a coefficient in 8192ths with a rounding high multiply gives 32nds of an output level.
inline int yuvTerm(int sample, int offset, int coefficient) {
    return ((sample - offset) * 128 * coefficient + 0x4000) >> 15;
}

// Terms summed with 16-bit saturation to 32nds of a level (`luma` carries half a level for the
// rounding), then whole levels, clamped.
inline std::uint8_t yuvChannel(int luma, int a, int b = 0) {
    auto saturate = [](int v) { return std::clamp(v, -32768, 32767); };
    return static_cast<std::uint8_t>(std::clamp(saturate(saturate(luma + a) + b) >> 5, 0, 255));
}

// Pixels [from, to) one by one.
inline void yuy2Pixels(const std::uint8_t* yuy2, std::uint8_t* bgra, int from, int to,
                       const YuvMatrix& m) {
    for (int x = from; x < to; ++x) {
        const std::uint8_t* pair = yuy2 + 4 * (x / 2);
        const int luma = yuvTerm(yuy2[2 * x], m.yOffset, m.cy) + 16;
        const int u = pair[1], v = pair[3];
        std::uint8_t* out = bgra + 4 * x;
        out[0] = yuvChannel(luma, yuvTerm(u, 128, m.bu));
        out[1] = yuvChannel(luma, yuvTerm(u, 128, m.gu), yuvTerm(v, 128, m.gv));
        out[2] = yuvChannel(luma, yuvTerm(v, 128, m.rv));
        out[3] = 255;
    }
}

}  // namespace platform::gst
