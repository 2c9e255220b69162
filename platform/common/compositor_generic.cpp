/*
 * Composites one gradient or camera layer onto the canvas. Each pixel inside the coverage spans
 * has its centre mapped into layer space, is coloured from the frame or the gradient, is scaled by
 * its coverage factor, and is drawn source-over.
 */
#include "platform/common/compositor_generic.h"

#include <cmath>
#include <optional>

#include "platform/common/compositor_frame.h"
#include "platform/common/compositor_gradient.h"
#include "platform/common/compositor_pixels.h"

namespace platform::compositing {

void drawPixelByPixel(const DrawItem& item, const VideoFrame* frame, const CoverageMap& coverage,
                      Canvas canvas) {
    std::optional<GradientShader> gradient;
    FrameMapping toFrame;
    // A non-null frame requires the item's layer to be a preview layer; otherwise it must be a
    // gradient layer.
    if (frame) {
        const auto& preview = static_cast<const CaptureVideoPreviewLayer&>(*item.layer);
        toFrame = FrameMapping::of(gravityRect(preview.videoGravity(), frame->width, frame->height,
                                               item.width, item.height),
                                   *frame);
    } else {
        gradient.emplace(static_cast<const GradientLayer&>(*item.layer), item.width, item.height);
    }
    // Rows run to canvas.height, so the coverage must have been built for this canvas size.
    for (int y = 0; y < canvas.height; ++y) {
        std::uint8_t* out = rowOf(canvas, y);
        const std::uint8_t* factors = &coverage.factors[std::size_t(y) * coverage.width];
        for (std::size_t i = coverage.rowBegin[y]; i < coverage.rowBegin[y + 1]; ++i) {
            for (int x = coverage.spans[i].x0; x < coverage.spans[i].x1; ++x) {
                const Point local = item.fromCanvas.apply({x + 0.5, y + 0.5});
                const Premultiplied c =
                    frame ? sampleFrame(*frame, toFrame.apply(local)) : gradient->colorAt(local);
                // A colour in 0...1 times a factor in 0...255 gives the premultiplied bytes; alpha
                // 1 at factor 128 gives 128.
                const double scale = factors[x];
                std::uint8_t src[4] = {
                    std::uint8_t(std::lround(c.blue * scale)),
                    std::uint8_t(std::lround(c.green * scale)),
                    std::uint8_t(std::lround(c.red * scale)),
                    std::uint8_t(std::lround(c.alpha * scale)),
                };
                sourceOver(out + 4 * x, src, 0, 1);
            }
        }
    }
}

}  // namespace platform::compositing
