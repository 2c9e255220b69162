#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/common/compositor.h"
#include "platform/common/compositor_span.h"
#include "platform/layers.h"

namespace platform::compositing {

inline std::uint8_t* rowOf(const Canvas& canvas, int y) {
    return canvas.pixels + std::size_t(y) * canvas.stride;
}

// v / 255, rounded, for v up to 255 * 255.
inline unsigned divide255(unsigned v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// Premultiplied `src` over `dst`, pixels [x0, x1).
inline void sourceOver(std::uint8_t* dst, const std::uint8_t* src, int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
        const unsigned keep = 255 - src[4 * x + 3];
        for (int c = 0; c < 4; ++c)
            dst[4 * x + c] = std::uint8_t(src[4 * x + c] + divide255(dst[4 * x + c] * keep));
    }
}

// The pixels of each row's span become `color` (unpremultiplied, like the platform's colours).
void fillCanvas(Canvas canvas, const Color& color, const std::vector<Span>& rows);

}  // namespace platform::compositing
