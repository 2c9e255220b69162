#pragma once

#include <memory>

#include "platform/camera.h"
#include "platform/common/compositor.h"
#include "platform/common/compositor_coverage.h"
#include "platform/common/compositor_scene.h"

namespace platform::compositing {

// Draws any drawing layer over what the canvas holds, pixel by pixel through the inverse of its
// map: gradients, and camera frames under rotations and shears. `frame` is the frame a preview
// layer shows (null for a gradient layer).
void drawPixelByPixel(const DrawItem& item, const VideoFrame* frame, const CoverageMap& coverage,
                      Canvas canvas);

}  // namespace platform::compositing
