#pragma once

#include <cstdint>
#include <vector>

#include "platform/camera.h"
#include "platform/common/compositor.h"
#include "platform/common/compositor_coverage.h"
#include "platform/common/compositor_frame.h"
#include "platform/common/compositor_kernels.h"
#include "platform/common/compositor_scene.h"

namespace platform::compositing {

// Draws a camera frame whose layer is only scaled, mirrored or moved on the canvas (rows stay
// rows), a canvas row at a time: the two frame rows it falls between are blended once over the
// columns it needs, then each covered span is resampled from that blend by the row kernels.
class AxisAlignedVideo {
public:
    enum class Mode {
        replace,  // the canvas holds nothing worth keeping: clear every limited pixel not drawn
        blend,    // draw over what the canvas holds
    };

    explicit AxisAlignedVideo(const RowKernels& kernels) : kernels_(kernels) {}

    // The canvas columns and rows whose pixel centres fall on the frame; `placed` is where the
    // frame lands in the layer's own space.
    struct Reach {
        Span columns;
        Span rows;
    };
    static Reach reachOf(const DrawItem& item, const VideoFrame& frame, const Rect& placed,
                         int width, int height);

    // Writes only inside `limits` (one span per canvas row), which must hold the coverage; in
    // replace mode the rest of each limit is cleared.
    void draw(const DrawItem& item, const VideoFrame& frame, const Rect& placed,
              const CoverageMap& coverage, Canvas canvas, const std::vector<Span>& limits,
              Mode mode);

private:
    const RowKernels& kernels_;
    ColumnTaps taps_;
    std::vector<std::uint8_t> blended_;
    std::vector<std::uint8_t> row_;
};

}  // namespace platform::compositing
