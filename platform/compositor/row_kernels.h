#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::compositing {

// The two source columns each canvas column reads and how much of each, in 64ths: pixel `left`
// weighs 64 - w and pixel `left + 1` weighs w. `left` never turns back across the columns (it
// comes from an affine map), which lets the vector kernel find a run's taps at its two ends.
struct ColumnTaps {
    std::vector<std::int32_t> left;
    // Eight per column, (64 - w, w) once for each channel: the order the vector kernel reads.
    std::vector<std::uint8_t> weights;

    void resize(int width) {
        left.resize(width);
        weights.resize(std::size_t(width) * 8);
    }
    void set(int x, std::int32_t source, unsigned w) {
        left[x] = source;
        for (int c = 0; c < 4; ++c) {
            weights[8 * x + 2 * c] = std::uint8_t(64 - w);
            weights[8 * x + 2 * c + 1] = std::uint8_t(w);
        }
    }
};

// Row kernels of the camera path. Pixels are premultiplied BGRA; every kernel computes exactly
// the same bytes.
struct RowKernels {
    // Pixels [from, to) of `out` become (row0 * (64 - weight) + row1 * weight + 32) >> 6, channel
    // by channel.
    void (*blendRows)(const std::uint8_t* row0, const std::uint8_t* row1, unsigned weight,
                      std::uint8_t* out, int from, int to);
    // Canvas pixels [x0, x1) of `out` become the taps' mix of `blended` (a row of source pixels,
    // readable for 8 pixels past the last tap), times factors[x - x0] / 255 and opacity / 65535,
    // rounded.
    void (*resampleSpan)(const std::uint8_t* blended, const ColumnTaps& taps,
                         const std::uint8_t* factors, std::uint16_t opacity, std::uint8_t* out,
                         int x0, int x1);
};

const RowKernels& portableRowKernels();
// Null unless this processor runs AVX2.
const RowKernels* avx2RowKernels();
// The fastest kernels this processor runs.
const RowKernels& rowKernels();

// One channel of the blend of two rows, the weight in 64ths.
inline std::uint8_t blendChannel(unsigned a, unsigned b, unsigned weight) {
    return std::uint8_t((a * (64 - weight) + b * weight + 32) >> 6);
}

// An opacity 0...1 as the row kernels take it, in 65535ths.
inline std::uint16_t opacityWeight(double opacity) {
    return std::uint16_t(std::clamp(opacity, 0.0, 1.0) * 65535 + 0.5);
}

// A factor 0...255 at an opacity in 65535ths, as a 16-bit fraction in 65535ths: the vector
// kernel's multiply-high of the factor spread over both bytes of a lane.
inline unsigned scaledFactor(unsigned factor, unsigned opacity) {
    return (factor * 257 * opacity) >> 16;
}

// One channel of a resampled pixel: the mix (a * (64 - w) + b * w, 64 times the value) times the
// scaled factor, cut to 64ths by the vector kernel's 16-bit multiply-high, then rounded.
inline std::uint8_t resampleChannel(unsigned a, unsigned b, unsigned w, unsigned scaled) {
    const unsigned mixed = a * (64 - w) + b * w;
    return std::uint8_t(((mixed * scaled >> 16) + 32) >> 6);
}

// The least factor that leaves any pixel visible at this opacity (in 65535ths); 256 when none
// does. Factors below it draw nothing but transparent pixels.
inline int leastShownFactor(std::uint16_t opacity) {
    int factor = 1;
    while (factor < 256 &&
           resampleChannel(255, 255, 0, scaledFactor(unsigned(factor), opacity)) == 0)
        ++factor;
    return factor;
}

// Canvas pixels [x0, x1) one by one, as RowKernels::resampleSpan.
inline void resamplePixels(const std::uint8_t* blended, const ColumnTaps& taps,
                           const std::uint8_t* factors, std::uint16_t opacity, std::uint8_t* out,
                           int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
        const std::uint8_t* a = blended + 4 * taps.left[x];
        const unsigned w = taps.weights[8 * x + 1];
        const unsigned scaled = scaledFactor(factors[x - x0], opacity);
        for (int c = 0; c < 4; ++c)
            out[4 * x + c] = resampleChannel(a[c], a[4 + c], w, scaled);
    }
}

}  // namespace platform::compositing
