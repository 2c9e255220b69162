#pragma once

#include <optional>

#include "platform/compositor/axis_map.h"
#include "platform/compositor/compositor.h"
#include "platform/compositor/gradient_stops.h"
#include "platform/compositor/span.h"
#include "platform/desktop.h"
#include "platform/layers.h"

namespace platform::compositing {

// The gradient mask over the camera layer, as the canvas sees it.
struct MaskPlan {
    GradientType type;
    Point start;  // in the gradient's unit space
    Point end;
    GradientStops stops;
    AxisMap x, y;  // canvas pixel coordinates to the mask's own coordinates
    double width;
    double height;
    double opacity;
    bool operator==(const MaskPlan&) const = default;
};

// What a view's layer tree draws on a canvas: at most one camera layer, scaled, mirrored or
// moved, inside its bounds and its clipping ancestors', under at most one gradient mask.
struct LayerPlan {
    const CaptureVideoPreviewLayer* camera = nullptr;  // null when nothing is drawn
    AxisMap x, y;  // canvas pixel coordinates to the camera layer's own coordinates
    double width = 0;
    double height = 0;
    float opacity = 1;  // its own times its ancestors'
    // The canvas columns and rows inside its bounds and every clipping ancestor's.
    Span columns;
    Span rows;
    std::optional<MaskPlan> mask;
};

// The plan of the view and its subviews on a canvas of the given size, the view's top-left
// corner at the canvas origin, `scale` canvas pixels per point. Throws UnsupportedLayerTree,
// whatever the opacities, for a tree with more in it than a LayerPlan holds.
LayerPlan planOf(const View& view, int width, int height, CanvasScale scale = {});

}  // namespace platform::compositing
