/*
 * Draws a window's or a view's layer tree onto a canvas. The only pixels it draws come from the
 * plan's camera layer and its shown frame; without these, the requested rows are cleared. compose
 * turns a view into a Picture: a layer plan, the frame, the frame's placed rectangle, its opacity,
 * and per row the columns that can come out non-transparent. renderWindow draws every row.
 * updateWindow redraws only the rows that the previous or the new picture reaches, merged into
 * bands, and remembers the new picture for the next call; renderWindow or startOnClearCanvas
 * provides the first memory.
 */
#include "platform/compositor/compositor.h"

#include <algorithm>
#include <cmath>

#include "platform/compositor/bands.h"
#include "platform/compositor/coverage.h"
#include "platform/compositor/frame_placement.h"
#include "platform/compositor/layer_plan.h"
#include "platform/compositor/row_kernels.h"
#include "platform/compositor/video_rows.h"

namespace platform {

using compositing::Span;
using compositing::VideoRows;

namespace {

std::vector<Span> wholeRows(int width, int height) {
    // A negative height gives no rows; each row spans the full width.
    return std::vector<Span>(std::size_t(std::max(height, 0)), Span{0, width});
}

}  // namespace

// What a window or view shows at one moment, ready to draw on a canvas of a given size.
struct Compositor::Picture {
    compositing::LayerPlan plan;
    // The frame the camera layer shows, held while the picture is drawn; null when nothing is.
    std::shared_ptr<const VideoFrame> frame;
    Rect placed;
    // The camera layer's opacity, as the row kernels take it.
    std::uint16_t opacity = 0;
    // Per row, the columns that may not end up transparent.
    std::vector<Span> reach;
};

struct Compositor::State {
    compositing::Coverage coverage;
    VideoRows video{compositing::rowKernels()};
    // The last picture drawn by renderWindow or updateWindow: its size, and what it reaches.
    bool shown = false;
    int width = 0;
    int height = 0;
    std::vector<Span> reach;

    void remember(const Picture& picture, int w, int h) {
        shown = true;
        width = w;
        height = h;
        reach = picture.reach;
    }
};

Compositor::Compositor() : state_(std::make_unique<State>()) {}
Compositor::~Compositor() = default;

Compositor::Picture Compositor::compose(const View* view, int width, int height,
                                        CanvasScale scale) {
    Picture picture;
    // Every row starts with an empty reach, so a picture with no frame reaches nothing and an
    // update only clears what the last picture covered.
    picture.reach.assign(std::size_t(std::max(height, 0)), Span{});
    if (!view)
        return picture;
    picture.plan = compositing::planOf(*view, width, height, scale);
    const auto* camera = picture.plan.camera;
    // frame stays null when there is no camera layer or it shows no frame; draw uses that to clear
    // instead.
    if (!camera || !(picture.frame = compositing::shownFrame(*camera)))
        return picture;
    state_->coverage.update(picture.plan, width, height);
    picture.placed =
        compositing::gravityRect(camera->videoGravity(), picture.frame->width,
                                 picture.frame->height, picture.plan.width, picture.plan.height);
    picture.opacity = compositing::opacityWeight(picture.plan.opacity);
    const int least = compositing::leastShownFactor(picture.opacity);
    const auto reach =
        VideoRows::reachOf(picture.plan, *picture.frame, picture.placed, width, height);
    // Rows outside the frame's reach keep empty spans; inside it, each row is the coverage row
    // narrowed to the columns the placed frame can touch.
    for (int y = reach.rows.x0; y < reach.rows.x1; ++y)
        picture.reach[y] = intersection(state_->coverage.row(y, least), reach.columns);
    return picture;
}

Compositor::Picture Compositor::composeWindow(const Window& window, int width, int height,
                                              CanvasScale scale) {
    // Only a background with zero alpha passes; any visible background throws before anything is
    // drawn.
    if (window.backgroundColor().alpha > 0)
        throw UnsupportedLayerTree(
            "a window has a background; the compositor draws windows "
            "over clear only");
    return compose(window.contentView().get(), width, height, scale);
}

void Compositor::draw(const Picture& picture, Canvas canvas, const std::vector<Span>& rows) {
    // Only the given rows are touched, whether they are drawn or cleared.
    if (picture.frame)
        state_->video.draw(picture.plan, *picture.frame, picture.placed, state_->coverage,
                           picture.opacity, picture.reach, canvas, rows);
    else
        compositing::clearRows(canvas, rows);
}

void Compositor::renderWindow(const Window& window, Canvas canvas, CanvasScale scale) {
    const Picture picture = composeWindow(window, canvas.width, canvas.height, scale);
    draw(picture, canvas, wholeRows(canvas.width, canvas.height));
    // Remembered after drawing, so the next updateWindow compares with what is now on the canvas.
    state_->remember(picture, canvas.width, canvas.height);
}

std::vector<PixelRect> Compositor::updateWindow(
    const Window& window, int width, int height,
    const std::function<Canvas(const std::vector<PixelRect>& changing)>& begin, CanvasScale scale) {
    const Picture picture = composeWindow(window, width, height, scale);
    std::vector<Span> rows = wholeRows(width, height);
    // Only a canvas of the same size can be compared; otherwise every row is redrawn. With a
    // previous row reach of 10..50 and a new one of 30..80, columns 10..80 are redrawn, so old
    // pixels outside the new reach are cleared.
    if (state_->shown && state_->width == width && state_->height == height) {
        for (int y = 0; y < height; ++y)
            rows[y] = hull(state_->reach[y], picture.reach[y]);
    }
    const std::vector<PixelRect> changing = compositing::bandsOf(rows);
    // Empty when neither picture reaches any column, for example two pictures with no frame; begin
    // is then never called and nothing is drawn.
    if (changing.empty())
        return changing;
    // begin gets the rectangles before any drawing, so the caller can prepare only those regions.
    const Canvas canvas = begin(changing);
    if (canvas.width != width || canvas.height != height) {
        // Not a canvas of the planned size: it gets the whole picture.
        renderWindow(window, canvas, scale);
        return {PixelRect{0, 0, canvas.width, canvas.height}};
    }
    draw(picture, canvas, rows);
    state_->remember(picture, width, height);
    return changing;
}

void Compositor::startOnClearCanvas(int width, int height) {
    state_->shown = true;
    state_->width = width;
    state_->height = height;
    // A clear canvas reaches nothing, so the first update draws only what the new picture reaches.
    state_->reach.assign(std::size_t(std::max(height, 0)), Span{});
}

void Compositor::renderView(const View& view, Canvas canvas) {
    // Nothing is remembered here, so rendering a view does not change what updateWindow compares
    // against.
    const Picture picture = compose(&view, canvas.width, canvas.height, {});
    draw(picture, canvas, wholeRows(canvas.width, canvas.height));
}

std::optional<double> Compositor::framePixelsPerPoint(const Window& window) {
    const View* view = window.contentView().get();
    if (!view)
        return std::nullopt;
    // The window frame is rounded to whole pixels and used as the plan size at the default scale.
    const int width = int(std::lround(window.frame().width));
    const int height = int(std::lround(window.frame().height));
    const auto plan = compositing::planOf(*view, width, height);
    const auto frame = plan.camera ? compositing::shownFrame(*plan.camera) : nullptr;
    if (!frame)
        return std::nullopt;
    const Rect placed = compositing::gravityRect(plan.camera->videoGravity(), frame->width,
                                                 frame->height, plan.width, plan.height);
    // Frame pixels per layer point, times layer points per window point.
    const double across = frame->width / placed.width * std::abs(plan.x.scale);
    const double down = frame->height / placed.height * std::abs(plan.y.scale);
    // A placed rectangle with zero width or height divides to infinity, which gives no answer.
    if (!std::isfinite(across) || !std::isfinite(down))
        return std::nullopt;
    return std::max(across, down);
}

VideoFrame Compositor::snapshot(const Window& window) {
    VideoFrame frame;
    frame.width = int(std::lround(window.frame().width));
    frame.height = int(std::lround(window.frame().height));
    // Rows are packed at 4 bytes per pixel, with no padding.
    frame.stride = frame.width * 4;
    frame.pixels.resize(std::size_t(frame.stride) * frame.height);
    const Picture picture = composeWindow(window, frame.width, frame.height, {});
    draw(picture, {frame.pixels.data(), frame.width, frame.height, frame.stride},
         wholeRows(frame.width, frame.height));
    return frame;
}

}  // namespace platform
