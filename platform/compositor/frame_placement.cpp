/*
 * Finds the frame a preview layer shows and where it lands. shownFrame returns nothing unless the
 * session runs and its newest frame's buffer covers the size it claims. gravityRect then gives the
 * frame's rectangle in the layer, and FrameMaps::of turns that rectangle into per-axis maps from
 * layer points to frame pixels.
 */
#include "platform/compositor/frame_placement.h"

#include <algorithm>
#include <cmath>

namespace platform::compositing {

namespace {

// Without row pointers, every row but the last needs a full stride and the last needs 4 * width
// bytes: width 2, height 3, stride 12 needs 12 * 2 + 8 = 32 bytes.
bool usable(const VideoFrame& frame) {
    return frame.width > 0 && frame.height > 0 &&
           (frame.rows || (frame.stride >= 4 * frame.width &&
                           frame.pixels.size() >=
                               std::size_t(frame.stride) * (frame.height - 1) + 4 * frame.width));
}

}  // namespace

std::shared_ptr<const VideoFrame> shownFrame(const CaptureVideoPreviewLayer& layer) {
    const auto& session = layer.session();
    if (!session || !session->isRunning())
        return nullptr;
    auto frame = session->latestFrame();
    return frame && usable(*frame) ? frame : nullptr;
}

Rect gravityRect(VideoGravity gravity, double frameWidth, double frameHeight, double width,
                 double height) {
    if (gravity == VideoGravity::resize || frameWidth <= 0 || frameHeight <= 0)
        return {0, 0, width, height};
    // A 640 x 480 frame in a 100 x 100 layer: aspect takes the smaller scale 0.15625, giving 100 x
    // 75 at (0, 12.5); fill takes 0.2083, giving 133.3 x 100 at (-16.7, 0).
    const double sx = width / frameWidth, sy = height / frameHeight;
    const double scale =
        gravity == VideoGravity::resizeAspect ? std::min(sx, sy) : std::max(sx, sy);
    const double w = frameWidth * scale, h = frameHeight * scale;
    return {(width - w) / 2, (height - h) / 2, w, h};
}

FrameMaps FrameMaps::of(const Rect& placed, const VideoFrame& frame) {
    // With placed (0, 12.5, 100, 75) and a 640 x 480 frame, both scales are 6.4 and the y offset
    // is -80, so layer y 12.5 reaches frame row 0.
    const double sx = frame.width / placed.width, sy = frame.height / placed.height;
    return {{sx, -placed.x * sx}, {sy, -placed.y * sy}};
}

}  // namespace platform::compositing
