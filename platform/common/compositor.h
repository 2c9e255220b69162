#pragma once

#include <cstdint>
#include <memory>

#include "platform/camera.h"
#include "platform/desktop.h"
#include "platform/layers.h"

namespace platform {

// Premultiplied BGRA pixels the caller owns, rows top to bottom.
struct Canvas {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
};

// The software compositor every backend draws windows with. One pixel per point.
//
// Geometry: y grows downwards in windows, views and layers alike, so (0, 0) is a layer's top-left
// corner, row 0 of a camera frame is drawn at the top and a gradient's unit point (0, 0) is the
// top-left corner. A view's backing layer covers the view's frame (the view owns that geometry);
// subviews are drawn over their superview. A layer's frame is its rectangle in its superlayer
// before its affine transform, which turns it about the frame's centre; its sublayers and its mask
// live in its own space and turn with it. A layer's content stays inside its bounds, and a pixel
// belongs to a shape when its centre does (edges are not anti-aliased).
//
// Content: a gradient layer draws its gradient, a preview layer its session's newest frame while
// the session runs (bilinear, placed by the video gravity); plain layers draw nothing. A mask lets
// through the alpha of its own content; its sublayers are not drawn into it. Opacity multiplies
// into everything drawn below the layer, each drawing layer on its own (overlapping sublayers of a
// translucent layer are not flattened first).
//
// Speed: what a drawing layer lets through (bounds, clips, masks, opacity) is computed once and
// kept while the geometry, the masks and the opacity stay the same; fully transparent rows and
// spans are skipped. A camera frame under a transform without rotation (scale, mirror, move) is
// drawn by a vectorised row kernel.
class Compositor {
public:
    Compositor();
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Fills the whole canvas with the window's background, then draws the content view over it,
    // the window's top-left corner at the canvas's.
    void renderWindow(const Window& window, Canvas canvas);
    // Draws the view and its subviews over clear, its top-left corner at the canvas's.
    void renderView(const View& view, Canvas canvas);

    // The window as a new frame of its own size.
    VideoFrame snapshot(const Window& window);

private:
    struct State;
    void render(const View* view, Color background, Canvas canvas);
    std::unique_ptr<State> state_;
};

}  // namespace platform
