#pragma once

#include <vector>

#include "platform/common/compositor_affine.h"
#include "platform/desktop.h"
#include "platform/layers.h"

namespace platform::compositing {

// A rectangle (0, 0, width, height) of some layer's own space that a drawing stays inside.
struct Region {
    Affine fromCanvas;  // canvas pixel coordinates to the layer's coordinates
    double width = 0;
    double height = 0;
};

struct MaskUse {
    const Layer* mask = nullptr;
    Affine fromCanvas;  // canvas pixel coordinates to the mask's own coordinates
};

// One layer that draws content, with everything above it that limits what reaches the canvas.
struct DrawItem {
    const Layer* layer = nullptr;
    Affine toCanvas;
    Affine fromCanvas;
    double width = 0;
    double height = 0;
    float opacity = 1;            // its own times its ancestors'
    std::vector<Region> regions;  // its bounds, then the bounds of clipping ancestors
    std::vector<MaskUse> masks;   // its own mask and its ancestors'
};

// The drawing layers of a view's tree and of its subviews' trees, back to front, the view's
// top-left corner at the canvas origin.
std::vector<DrawItem> collectDrawItems(const View& view);

}  // namespace platform::compositing
