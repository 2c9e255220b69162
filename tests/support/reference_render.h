#pragma once

#include "platform/camera.h"
#include "platform/desktop.h"

// The plain per-pixel picture of a view that the compositor's pictures are checked against. Each
// canvas pixel centre is taken through the inverse of the layers' affine maps (any transform):
// into every camera layer, its clipping ancestors' bounds and every gradient mask over it, whose
// alphas multiply; the frame is sampled bilinearly and drawn over what lies below, in floating
// point, rounded once at the end. Premultiplied BGRA, the view's top-left corner at (0, 0).
platform::VideoFrame referenceRender(const platform::View& view, int width, int height);
