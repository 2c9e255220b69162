#include "platform/common/compositor.h"

#include <cmath>

#include "platform/common/compositor_coverage.h"
#include "platform/common/compositor_frame.h"
#include "platform/common/compositor_generic.h"
#include "platform/common/compositor_kernels.h"
#include "platform/common/compositor_pixels.h"
#include "platform/common/compositor_scene.h"
#include "platform/common/compositor_video.h"

namespace platform {

using compositing::AxisAlignedVideo;

struct Compositor::State {
    compositing::CoverageCache coverage;
    AxisAlignedVideo video{compositing::rowKernels()};
};

Compositor::Compositor() : state_(std::make_unique<State>()) {}
Compositor::~Compositor() = default;

void Compositor::renderWindow(const Window& window, Canvas canvas) {
    render(window.contentView().get(), window.backgroundColor(), canvas);
}

void Compositor::renderView(const View& view, Canvas canvas) {
    render(&view, clearColor, canvas);
}

VideoFrame Compositor::snapshot(const Window& window) {
    VideoFrame frame;
    frame.width = int(std::lround(window.frame().width));
    frame.height = int(std::lround(window.frame().height));
    frame.stride = frame.width * 4;
    frame.pixels.resize(std::size_t(frame.stride) * frame.height);
    renderWindow(window, {frame.pixels.data(), frame.width, frame.height, frame.stride});
    return frame;
}

void Compositor::render(const View* view, Color background, Canvas canvas) {
    // Until something is drawn the canvas holds stale pixels; the first camera layer can replace
    // them as it goes instead of clearing everything first.
    bool painted = false;
    if (background.alpha > 0) {
        compositing::fillCanvas(canvas, background);
        painted = true;
    }
    const auto items =
        view ? compositing::collectDrawItems(*view) : std::vector<compositing::DrawItem>{};
    for (const auto& item : items) {
        const auto* preview = dynamic_cast<const CaptureVideoPreviewLayer*>(item.layer);
        std::shared_ptr<const VideoFrame> frame;
        if (preview) {
            frame = compositing::shownFrame(*preview);
            if (!frame)
                continue;
        }
        const auto& coverage = state_->coverage.coverageOf(item, canvas.width, canvas.height);
        if (coverage.empty())
            continue;
        if (frame && item.toCanvas.axisAligned()) {
            const Rect placed = compositing::gravityRect(preview->videoGravity(), frame->width,
                                                         frame->height, item.width, item.height);
            state_->video.draw(
                item, *frame, placed, coverage, canvas,
                painted ? AxisAlignedVideo::Mode::blend : AxisAlignedVideo::Mode::replace);
        } else {
            if (!painted)
                compositing::fillCanvas(canvas, clearColor);
            compositing::drawPixelByPixel(item, frame.get(), coverage, canvas);
        }
        painted = true;
    }
    if (!painted)
        compositing::fillCanvas(canvas, clearColor);
}

}  // namespace platform
