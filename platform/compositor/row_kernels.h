#pragma once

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
    // readable for 8 pixels past the last tap), times factors[x - x0] / 255, rounded.
    void (*resampleSpan)(const std::uint8_t* blended, const ColumnTaps& taps,
                         const std::uint8_t* factors, std::uint8_t* out, int x0, int x1);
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

// One channel of a resampled pixel: the mix (a * (64 - w) + b * w, 64 times the value) scaled by
// factor / 255 with a single rounding, as the vector kernel's 16-bit multiply-high does it.
inline std::uint8_t resampleChannel(unsigned a, unsigned b, unsigned w, unsigned factor) {
    const unsigned mixed = a * (64 - w) + b * w;
    return std::uint8_t((((mixed << 2) * (factor * 257) >> 16) + 128) >> 8);
}

// Canvas pixels [x0, x1) one by one, as RowKernels::resampleSpan.
inline void resamplePixels(const std::uint8_t* blended, const ColumnTaps& taps,
                           const std::uint8_t* factors, std::uint8_t* out, int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
        const std::uint8_t* a = blended + 4 * taps.left[x];
        const unsigned w = taps.weights[8 * x + 1];
        for (int c = 0; c < 4; ++c)
            out[4 * x + c] = resampleChannel(a[c], a[4 + c], w, factors[x - x0]);
    }
}

}  // namespace platform::compositing
