/*
 * Draws a video frame into canvas rows by splitting bilinear sampling into two passes. For each
 * canvas row, the two frame rows around its vertical sample are blended over just the columns the
 * row's span reads. That blend is then resampled horizontally, using column taps computed once per
 * draw. SourceRows supplies the frame rows, either straight from the pixels or from a two-slot
 * cache of rows converted through frame.rows. Columns of each row's limit outside its shown span
 * are cleared.
 */
#include "platform/compositor/video_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/compositor/frame_placement.h"

namespace platform::compositing {
namespace {

// The first of the two source pixels a sample position in pixel units falls between, and the
// second's weight in `steps`ths; edge pixels extend to the border.
struct Tap {
    int first;
    unsigned weight;
};

Tap tapAt(double position, int size, unsigned steps) {
    // Subtracting 0.5 moves to pixel-centre coordinates, and the clamp extends the edges. For
    // position 2.3, size 10 and 64 steps, p = 1.8, giving first 1 and weight lround(51.2) = 51.
    const double p = std::clamp(position - 0.5, 0.0, size - 1.0);
    int first = int(p);
    unsigned weight = unsigned(std::lround((p - first) * steps));
    // Rounding up to a full step moves the tap to the next pixel, which keeps the weight below
    // `steps`.
    if (weight == steps) {
        ++first;
        weight = 0;
    }
    return {first, weight};
}

std::uint8_t* rowOf(const Canvas& canvas, int y) {
    // stride is in bytes. The size_t product keeps large offsets from overflowing int.
    return canvas.pixels + std::size_t(y) * canvas.stride;
}

// An empty or reversed range writes nothing.
void clear(std::uint8_t* row, int x0, int x1) {
    if (x1 > x0)
        std::memset(row + 4 * x0, 0, std::size_t(x1 - x0) * 4);
}

// Canvas pixels to frame pixels, one map per axis.
struct CanvasToFrame {
    AxisMap x, y;
};

// Combines the plan's axis maps with the maps from the placed rectangle to frame pixels, giving
// canvas pixels to frame pixels per axis.
CanvasToFrame canvasToFrame(const LayerPlan& plan, const VideoFrame& frame, const Rect& placed) {
    const FrameMaps toFrame = FrameMaps::of(placed, frame);
    return {toFrame.x.after(plan.x), toFrame.y.after(plan.y)};
}

}  // namespace

VideoRows::Reach VideoRows::reachOf(const LayerPlan& plan, const VideoFrame& frame,
                                    const Rect& placed, int width, int height) {
    const CanvasToFrame maps = canvasToFrame(plan, frame, placed);
    return {centresInside(maps.x, frame.width, width), centresInside(maps.y, frame.height, height)};
}

void SourceRows::start(const VideoFrame& frame) {
    frame_ = &frame;
    if (!frame.rows)
        return;
    // Slots are marked empty so that no row of the previous frame is reused. Each slot is sized to
    // a full row because reads land at their own column offsets.
    for (Converted& converted : converted_) {
        converted.y = -1;
        converted.pixels.resize(std::size_t(frame.width) * 4);
    }
}

const std::uint8_t* SourceRows::row(int y, int x0, int x1) {
    if (!frame_->rows)
        return &frame_->pixels[std::size_t(y) * frame_->stride];
    Converted* slot = &converted_[0];
    // Prefers a slot that already holds y. Otherwise it takes the one used least recently, and a
    // tie goes to slot 0.
    if (converted_[1].y == y || (converted_[0].y != y && converted_[1].lastUse < slot->lastUse))
        slot = &converted_[1];
    std::uint8_t* pixels = slot->pixels.data();
    if (slot->y != y) {
        frame_->rows->read(y, x0, x1, pixels);
        slot->y = y;
        slot->x0 = x0;
        slot->x1 = x1;
    } else {
        // The row is already held, so only the missing columns on each side are read before the
        // held range widens.
        if (x0 < slot->x0)
            frame_->rows->read(y, x0, slot->x0, pixels);
        if (x1 > slot->x1)
            frame_->rows->read(y, slot->x1, x1, pixels);
        slot->x0 = std::min(slot->x0, x0);
        slot->x1 = std::max(slot->x1, x1);
    }
    slot->lastUse = ++uses_;
    return pixels;
}

void clearRows(Canvas canvas, const std::vector<Span>& limits) {
    for (int y = 0; y < canvas.height; ++y)
        clear(rowOf(canvas, y), limits[y].x0, limits[y].x1);
}

void VideoRows::draw(const LayerPlan& plan, const VideoFrame& frame, const Rect& placed,
                     const Coverage& coverage, std::uint16_t opacity,
                     const std::vector<Span>& shown, Canvas canvas,
                     const std::vector<Span>& limits) {
    const CanvasToFrame maps = canvasToFrame(plan, frame, placed);

    taps_.resize(canvas.width);
    for (int x = 0; x < canvas.width; ++x) {
        // Each canvas column samples at its pixel centre.
        const Tap tap = tapAt(maps.x.apply(x + 0.5), frame.width, 64);
        taps_.set(x, tap.first, tap.weight);
    }
    // Eight spare pixels leave room for the AVX2 window loads past the last column. The buffer
    // only grows and is kept across draws.
    const std::size_t blendedSize = (std::size_t(frame.width) + 8) * 4;
    if (blended_.size() < blendedSize)
        blended_.assign(blendedSize, 0);
    source_.start(frame);

    for (int y = 0; y < canvas.height; ++y) {
        const Span limit = limits[y];
        if (limit.empty())
            continue;
        std::uint8_t* out = rowOf(canvas, y);
        const Span span = shown[y];
        if (span.empty()) {
            clear(out, limit.x0, limit.x1);
            continue;
        }
        // The frame columns the span's taps read; taps never turn back across the columns.
        const int lo = std::min(taps_.left[span.x0], taps_.left[span.x1 - 1]);
        const int hi =
            std::min(std::max(taps_.left[span.x0], taps_.left[span.x1 - 1]) + 2, frame.width);
        // The vertical tap is taken at the row's centre. The second row is clamped on the frame's
        // last row.
        const Tap tap = tapAt(maps.y.apply(y + 0.5), frame.height, 64);
        const std::uint8_t* row0 = source_.row(tap.first, lo, hi);
        const std::uint8_t* row1 = source_.row(std::min(tap.first + 1, frame.height - 1), lo, hi);
        kernels_.blendRows(row0, row1, tap.weight, blended_.data(), lo, hi);
        clear(out, limit.x0, span.x0);
        // The coverage factors for row y start at coverage.row(y).x0, hence the offset to span.x0.
        kernels_.resampleSpan(blended_.data(), taps_,
                              coverage.factors(y) + (span.x0 - coverage.row(y).x0), opacity, out,
                              span.x0, span.x1);
        clear(out, span.x1, limit.x1);
    }
}

}  // namespace platform::compositing
