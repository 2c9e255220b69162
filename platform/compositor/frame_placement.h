#pragma once

#include <memory>

#include "platform/camera.h"
#include "platform/compositor/axis_map.h"
#include "platform/geometry.h"
#include "platform/layers.h"

namespace platform::compositing {

// Where a frame of the given size lands in a layer of the given size: stretched (resize),
// whole and centred (aspect), or covering the layer and centred, the overflow cropped (aspect
// fill).
Rect gravityRect(VideoGravity gravity, double frameWidth, double frameHeight, double width,
                 double height);

// The frame a preview layer shows: its session's newest while the session runs, if it has pixels
// for every row and column it claims.
std::shared_ptr<const VideoFrame> shownFrame(const CaptureVideoPreviewLayer& layer);

// Maps a layer's own coordinates, where the frame is `placed`, to the frame's pixel coordinates,
// in which pixel (i, j) covers [i, i + 1) x [j, j + 1).
struct FrameMaps {
    AxisMap x, y;
    static FrameMaps of(const Rect& placed, const VideoFrame& frame);
};

}  // namespace platform::compositing
