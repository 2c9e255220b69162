/*
 * Draws a camera frame onto the canvas when the layer's canvas map is axis aligned, so that every
 * canvas column maps to one frame column position and every row to one frame row position. The
 * column positions and weights are worked out once per draw into taps_. For each canvas row, the
 * range of frame columns its covered spans read is found, the two frame rows around the row's
 * position are blended over that range into blended_, and each coverage span is then resampled
 * from that blend. Replace mode clears what the spans leave of each row's limit; blend mode
 * resamples into row_ and composites that onto the canvas.
 */
#include "platform/common/compositor_video.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/common/compositor_pixels.h"

namespace platform::compositing {
namespace {

// The first of the two source pixels a sample position in pixel units falls between, and the
// second's weight in `steps`ths; edge pixels extend to the border.
struct Tap {
    int first;
    unsigned weight;
};

// Positions count from pixel edges, so subtracting 0.5 puts pixel centres on whole numbers, and
// clamping repeats the edge pixels. For position 3.2 with 64 steps: p = 2.7, first = 2, weight =
// lround(44.8) = 45. A weight that rounds up to `steps` moves to the next pixel, so the weight
// always stays below `steps`.
Tap tapAt(double position, int size, unsigned steps) {
    const double p = std::clamp(position - 0.5, 0.0, size - 1.0);
    int first = int(p);
    unsigned weight = unsigned(std::lround((p - first) * steps));
    if (weight == steps) {
        ++first;
        weight = 0;
    }
    return {first, weight};
}

// The canvas positions [first, last) whose centres map into [0, size) under v = scale * X + offset.
Span inside(double scale, double offset, int size, int canvasSize) {
    // Every canvas position is tested, and the outermost matches are kept, so a negative scale
    // (mirroring) still gives an ascending [first, last). For example scale 0.5, offset 0, size 10
    // and canvasSize 40 gives {0, 20}. If no position matches, the Span is empty.
    int first = canvasSize, last = 0;
    for (int i = 0; i < canvasSize; ++i) {
        const double v = scale * (i + 0.5) + offset;
        if (v >= 0 && v < size) {
            first = std::min(first, i);
            last = i + 1;
        }
    }
    return first < last ? Span{first, last} : Span{};
}

void clear(std::uint8_t* row, int x0, int x1) {
    if (x1 > x0)
        std::memset(row + 4 * x0, 0, std::size_t(x1 - x0) * 4);
}

// Canvas pixels to frame pixels, one axis at a time: the layer's map has no rotation or shear.
struct AxisMaps {
    double scaleX, offsetX, scaleY, offsetY;
};

// Uses only the a, d, tx and ty terms of the layer's inverse map and composes them with the
// layer-to-frame mapping of `placed`, giving frame = scale * canvas + offset on each axis.
AxisMaps axisMaps(const DrawItem& item, const VideoFrame& frame, const Rect& placed) {
    const FrameMapping toFrame = FrameMapping::of(placed, frame);
    return {
        item.fromCanvas.a * toFrame.scaleX, item.fromCanvas.tx * toFrame.scaleX + toFrame.offsetX,
        item.fromCanvas.d * toFrame.scaleY, item.fromCanvas.ty * toFrame.scaleY + toFrame.offsetY};
}

}  // namespace

AxisAlignedVideo::Reach AxisAlignedVideo::reachOf(const DrawItem& item, const VideoFrame& frame,
                                                  const Rect& placed, int width, int height) {
    const AxisMaps maps = axisMaps(item, frame, placed);
    return {inside(maps.scaleX, maps.offsetX, frame.width, width),
            inside(maps.scaleY, maps.offsetY, frame.height, height)};
}

void AxisAlignedVideo::draw(const DrawItem& item, const VideoFrame& frame, const Rect& placed,
                            const CoverageMap& coverage, Canvas canvas,
                            const std::vector<Span>& limits, Mode mode) {
    const AxisMaps maps = axisMaps(item, frame, placed);
    const Span columns = inside(maps.scaleX, maps.offsetX, frame.width, canvas.width);
    const Span rows = inside(maps.scaleY, maps.offsetY, frame.height, canvas.height);

    // Each column's tap is the same for every row, so the taps are computed once for the whole
    // draw.
    taps_.resize(canvas.width);
    for (int x = 0; x < canvas.width; ++x) {
        const Tap tap = tapAt(maps.scaleX * (x + 0.5) + maps.offsetX, frame.width, 64);
        taps_.set(x, tap.first, tap.weight);
    }
    // blended_ holds one blended frame row of four-byte pixels with 16 pixels to spare. It only
    // grows and is reused across draws.
    const std::size_t blendedSize = (std::size_t(frame.width) + 16) * 4;
    if (blended_.size() < blendedSize)
        blended_.assign(blendedSize, 0);
    // row_ is needed only in blend mode, as the target the spans are resampled into before they
    // are composited.
    if (mode == Mode::blend && row_.size() < std::size_t(canvas.width) * 4)
        row_.resize(std::size_t(canvas.width) * 4);

    for (int y = 0; y < canvas.height; ++y) {
        const Span limit = limits[y];
        // An empty limit leaves the row untouched in both modes.
        if (limit.x0 >= limit.x1)
            continue;
        std::uint8_t* out = rowOf(canvas, y);
        // rowBegin[y] to rowBegin[y + 1] indexes this row's spans in coverage.spans, so rowBegin
        // needs canvas.height + 1 entries.
        const std::uint8_t* factors = &coverage.factors[std::size_t(y) * coverage.width];
        std::size_t begin = coverage.rowBegin[y], end = coverage.rowBegin[y + 1];
        // A row off the frame is given no spans to draw, so replace mode still clears its whole
        // limit below.
        if (y < rows.x0 || y >= rows.x1)
            begin = end;
        // lo and hi gather the frame columns the row reads: each span end's left tap and the pixel
        // after it. The ends are enough because taps move in one direction across a span; with
        // mirroring the two ends only swap roles.
        int lo = frame.width, hi = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const int x0 = std::max(coverage.spans[i].x0, columns.x0);
            const int x1 = std::min(coverage.spans[i].x1, columns.x1);
            if (x0 < x1) {
                lo = std::min({lo, taps_.left[x0], taps_.left[x1 - 1]});
                hi = std::max({hi, taps_.left[x0] + 2, taps_.left[x1 - 1] + 2});
            }
        }
        // Nothing of the frame is drawn on this row.
        if (lo >= hi) {
            if (mode == Mode::replace)
                clear(out, limit.x0, limit.x1);
            continue;
        }
        const Tap tap = tapAt(maps.scaleY * (y + 0.5) + maps.offsetY, frame.height, 64);
        const std::uint8_t* row0 = &frame.pixels[std::size_t(tap.first) * frame.stride];
        const std::uint8_t* row1 =
            &frame.pixels[std::size_t(std::min(tap.first + 1, frame.height - 1)) * frame.stride];
        // hi can be one past the last frame column when a left tap is the last column, hence the
        // min.
        kernels_.blendRows(row0, row1, tap.weight, blended_.data(), lo, std::min(hi, frame.width));

        // cleared marks how far replace mode has handled the limit, so the gap before each span is
        // cleared as the spans are passed in their stored order.
        int cleared = limit.x0;
        for (std::size_t i = begin; i < end; ++i) {
            const int x0 = std::max(coverage.spans[i].x0, columns.x0);
            const int x1 = std::min(coverage.spans[i].x1, columns.x1);
            if (x0 >= x1)
                continue;
            if (mode == Mode::replace) {
                clear(out, cleared, x0);
                kernels_.resampleSpan(blended_.data(), taps_, factors, out, x0, x1);
                cleared = x1;
            } else {
                // Resamples at the same x positions into row_ and puts it over the canvas's
                // existing premultiplied pixels.
                kernels_.resampleSpan(blended_.data(), taps_, factors, row_.data(), x0, x1);
                sourceOver(out, row_.data(), x0, x1);
            }
        }
        if (mode == Mode::replace)
            clear(out, cleared, limit.x1);
    }
}

}  // namespace platform::compositing
