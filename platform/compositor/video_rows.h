#pragma once

#include <cstdint>
#include <vector>

#include "platform/camera.h"
#include "platform/compositor/compositor.h"
#include "platform/compositor/coverage.h"
#include "platform/compositor/layer_plan.h"
#include "platform/compositor/row_kernels.h"

namespace platform::compositing {

// The frame rows a draw blends, as BGRA: the frame's own pixels, or, for a frame that converts
// its rows as they are read, the two rows read last, each over the columns asked of it so far.
// Canvas rows next to each other mostly fall between the same two frame rows, so each frame row
// is converted about once a draw, and only over the columns some canvas row reads.
class SourceRows {
public:
    // Forgets the rows of the frame before.
    void start(const VideoFrame& frame);
    // Frame row `y`, whose pixels [x0, x1) are readable until the next call but one.
    const std::uint8_t* row(int y, int x0, int x1);

private:
    struct Converted {
        int y = -1;
        int x0 = 0;
        int x1 = 0;
        int lastUse = 0;
        std::vector<std::uint8_t> pixels;
    };
    const VideoFrame* frame_ = nullptr;
    Converted converted_[2];
    int uses_ = 0;
};

// Draws the camera layer's frame a canvas row at a time: the two frame rows a canvas row falls
// between are blended once over the columns it needs, then the covered span is resampled from
// that blend by the row kernels.
class VideoRows {
public:
    explicit VideoRows(const RowKernels& kernels) : kernels_(kernels) {}

    // The canvas columns and rows whose pixel centres fall on the frame; `placed` is where the
    // frame lands in the layer's own space.
    struct Reach {
        Span columns;
        Span rows;
    };
    static Reach reachOf(const LayerPlan& plan, const VideoFrame& frame, const Rect& placed,
                         int width, int height);

    // Rewrites each row's span of `limits`, which must hold its span of `shown`: the frame at
    // the coverage's factors times `opacity` (in 65535ths) over `shown`, a part of the
    // coverage's rows on the frame, clear elsewhere.
    void draw(const LayerPlan& plan, const VideoFrame& frame, const Rect& placed,
              const Coverage& coverage, std::uint16_t opacity, const std::vector<Span>& shown,
              Canvas canvas, const std::vector<Span>& limits);

private:
    const RowKernels& kernels_;
    ColumnTaps taps_;
    std::vector<std::uint8_t> blended_;
    SourceRows source_;
};

// Clears each row's span of `limits`.
void clearRows(Canvas canvas, const std::vector<Span>& limits);

}  // namespace platform::compositing
