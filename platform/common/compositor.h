#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/camera.h"
#include "platform/desktop.h"
#include "platform/layers.h"

namespace platform {

namespace compositing {
struct Span;
}

// Premultiplied BGRA pixels the caller owns, rows top to bottom.
struct Canvas {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
};

// Canvas pixels [x, x + width) x [y, y + height).
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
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
// spans are skipped, and an update rewrites only what the previous and the present picture reach. A
// camera frame under a transform without rotation (scale, mirror, move) is drawn by a vectorised
// row kernel.
class Compositor {
public:
    Compositor();
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Fills the whole canvas with the window's background, then draws the content view over it,
    // the window's top-left corner at the canvas's.
    void renderWindow(const Window& window, Canvas canvas);
    // Brings a canvas of the given size from the picture this compositor drew last with
    // renderWindow or updateWindow (the same window at the same size) to the window's present
    // picture, writing only the rows and columns that may differ: where the vignette keeps the
    // camera inside an ellipse, everything outside it stays transparent from frame to frame and
    // is neither drawn again nor shown again. Any other canvas is drawn whole. `begin` gets,
    // before any pixel is drawn, the rectangles that are about to change; it may clear them, and
    // returns the canvas of the given size to draw into. It is not called when nothing changes.
    // Returns the rectangles drawn.
    std::vector<PixelRect> updateWindow(
        const Window& window, int width, int height,
        const std::function<Canvas(const std::vector<PixelRect>& changing)>& begin);
    // Draws the view and its subviews over clear, its top-left corner at the canvas's.
    void renderView(const View& view, Canvas canvas);

    // The window as a new frame of its own size.
    VideoFrame snapshot(const Window& window);

private:
    struct State;
    struct Picture;
    Picture compose(const View* view, Color background, int width, int height);
    void draw(const Picture& picture, Canvas canvas, const std::vector<compositing::Span>& rows);
    void renderWhole(const View* view, Color background, Canvas canvas);
    std::unique_ptr<State> state_;
};

}  // namespace platform
