/*
 * Fills the part of each canvas row given by `rows` with one solid colour, turning the
 * unpremultiplied colour into the premultiplied blue, green, red, alpha bytes the canvas holds and
 * copying that four-byte pixel across the span.
 */
#include "platform/common/compositor_pixels.h"

#include <algorithm>
#include <cmath>

namespace platform::compositing {

void fillCanvas(Canvas canvas, const Color& color, const std::vector<Span>& rows) {
    const double alpha = std::clamp(color.alpha, 0.0, 1.0);
    auto channel = [&](double value) {
        // Each channel is clamped to [0, 1] and multiplied by the clamped alpha, which
        // premultiplies it; for example red 1.0 at alpha 0.5 gives lround(127.5) = 128.
        return std::uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * alpha * 255));
    };
    const std::uint8_t pixel[4] = {channel(color.blue), channel(color.green), channel(color.red),
                                   std::uint8_t(std::lround(alpha * 255))};
    for (int y = 0; y < canvas.height; ++y) {
        // `rows` is indexed by y without a check, so it needs at least canvas.height entries.
        const Span span = rows[y];
        if (span.empty())
            continue;
        std::uint8_t* row = rowOf(canvas, y);
        // A zero alpha makes every channel zero, so the span is zeroed with one memset instead of
        // a copy per pixel.
        if (pixel[3] == 0) {
            std::memset(row + 4 * span.x0, 0, std::size_t(span.x1 - span.x0) * 4);
            continue;
        }
        for (int x = span.x0; x < span.x1; ++x)
            std::memcpy(row + 4 * x, pixel, 4);
    }
}

}  // namespace platform::compositing
