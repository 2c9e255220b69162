#pragma once

#include <cstdint>
#include <vector>

#include "platform/camera.h"

namespace camera_test {

struct Bgra {
    std::uint8_t b, g, r, a;
};

inline Bgra pixelAt(const platform::VideoFrame& frame, int x, int y) {
    if (frame.rows) {
        std::vector<std::uint8_t> row(std::size_t(frame.width) * 4);
        frame.rows->read(y, x, x + 1, row.data());
        const std::uint8_t* p = &row[std::size_t(x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    const std::uint8_t* p = frame.pixels.data() + y * frame.stride + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

inline bool everyAlphaOpaque(const platform::VideoFrame& frame) {
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (pixelAt(frame, x, y).a != 255) {
                return false;
            }
        }
    }
    return true;
}

// The SMPTE bars as a camera would send them, not mirrored: light grey on the left, blue on the
// right of the top row. Holds in BGRA order only.
inline bool showsSmpteBarsUnmirrored(const platform::VideoFrame& frame) {
    Bgra left = pixelAt(frame, frame.width / 28, frame.height / 4);
    Bgra right = pixelAt(frame, frame.width - 1 - frame.width / 28, frame.height / 4);
    bool grey = left.r > 150 && left.g > 150 && left.b > 150;
    bool blue = right.b > 150 && right.r < 60 && right.g < 60;
    return grey && blue;
}

}  // namespace camera_test
