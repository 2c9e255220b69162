/*
 * Finds the camera frame a preview layer shows, places it inside the layer by video gravity, and
 * samples it bilinearly at layer points mapped into frame pixels.
 */
#include "platform/common/compositor_frame.h"

#include <algorithm>
#include <cmath>

namespace platform::compositing {

namespace {

// Each row's pixels must fit in the stride, and the buffer must hold height - 1 full strides plus
// the last row's pixels; width 2, height 3 and stride 12 need 32 bytes.
bool usable(const VideoFrame& frame) {
    return frame.width > 0 && frame.height > 0 && frame.stride >= 4 * frame.width &&
           frame.pixels.size() >= std::size_t(frame.stride) * (frame.height - 1) + 4 * frame.width;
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
    // Any other gravity fills and crops with the larger scale; both scaled cases are centred. A
    // 200x100 frame in 100x100 gives (0, 25, 100, 50) fitted or (-50, 0, 200, 100) filled.
    if (gravity == VideoGravity::resize || frameWidth <= 0 || frameHeight <= 0)
        return {0, 0, width, height};
    const double sx = width / frameWidth, sy = height / frameHeight;
    const double scale =
        gravity == VideoGravity::resizeAspect ? std::min(sx, sy) : std::max(sx, sy);
    const double w = frameWidth * scale, h = frameHeight * scale;
    return {(width - w) / 2, (height - h) / 2, w, h};
}

FrameMapping FrameMapping::of(const Rect& placed, const VideoFrame& frame) {
    const double sx = frame.width / placed.width, sy = frame.height / placed.height;
    return {sx, -placed.x * sx, sy, -placed.y * sy};
}

Premultiplied sampleFrame(const VideoFrame& frame, Point at) {
    if (!(at.x >= 0 && at.x < frame.width && at.y >= 0 && at.y < frame.height))
        return {};
    // Pixel centres sit at +0.5, so subtracting it gives index space; clamping repeats the edge
    // pixels, and at.x 0.2 reads column 0 alone.
    const double px = std::clamp(at.x - 0.5, 0.0, frame.width - 1.0);
    const double py = std::clamp(at.y - 0.5, 0.0, frame.height - 1.0);
    const int x0 = int(px), y0 = int(py);
    const int x1 = std::min(x0 + 1, frame.width - 1), y1 = std::min(y0 + 1, frame.height - 1);
    const double fx = px - x0, fy = py - y0;
    const std::uint8_t* p00 = &frame.pixels[std::size_t(y0) * frame.stride + 4 * x0];
    const std::uint8_t* p01 = &frame.pixels[std::size_t(y0) * frame.stride + 4 * x1];
    const std::uint8_t* p10 = &frame.pixels[std::size_t(y1) * frame.stride + 4 * x0];
    const std::uint8_t* p11 = &frame.pixels[std::size_t(y1) * frame.stride + 4 * x1];
    double c[4];
    for (int k = 0; k < 4; ++k) {
        const double top = p00[k] + (p01[k] - p00[k]) * fx;
        const double bottom = p10[k] + (p11[k] - p10[k]) * fx;
        // Channels come out in memory order as blue, green, red, alpha, each scaled to 0...1.
        c[k] = (top + (bottom - top) * fy) / 255.0;
    }
    return {c[0], c[1], c[2], c[3]};
}

}  // namespace platform::compositing
