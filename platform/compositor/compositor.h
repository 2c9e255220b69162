#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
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

// How many canvas pixels one window point spans along each axis: a canvas smaller than the
// window holds its picture scaled down, for a display server to stretch back over the window.
struct CanvasScale {
    double x = 1;
    double y = 1;
};

// Thrown before any pixel is drawn for a window or view whose layer tree holds more than the
// compositor draws; the message says what.
class UnsupportedLayerTree : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The software compositor every backend draws windows with. One pixel per point, unless a
// CanvasScale says otherwise.
//
// It draws what the overlay's layer tree holds: one camera layer (a preview layer showing its
// session's newest frame while the session runs, bilinear, placed by the video gravity) under
// scale, mirror and move transforms, clipped by the bounds of its masking ancestors, under at
// most one radial or axial gradient mask, at the product of its and its ancestors' opacities,
// over a clear window background. Any other tree (turned or sheared layers, gradients as
// content, masks that are not gradients, several camera layers or masks, a window background)
// throws UnsupportedLayerTree.
//
// Geometry: y grows downwards in windows, views and layers alike, so (0, 0) is a layer's top-left
// corner, row 0 of a camera frame is drawn at the top and a gradient's unit point (0, 0) is the
// top-left corner. A view's backing layer covers the view's frame (the view owns that geometry);
// subviews are drawn over their superview. A layer's frame is its rectangle in its superlayer
// before its affine transform, which applies about the frame's centre; its sublayers and its mask
// live in its own space. A layer's content stays inside its bounds, and a pixel belongs to a
// shape when its centre does (edges are not anti-aliased). A mask lets through the alpha of its
// gradient times its opacity; its sublayers are not drawn into it.
//
// Speed: what the camera layer lets through (bounds, clips, mask and opacity) is computed a row
// at a time from the gradient's terms and kept while they stay the same; fully transparent rows
// and spans are skipped, and an update rewrites only what the previous and the present picture
// reach. The frame is drawn by vectorised row kernels.
class Compositor {
public:
    Compositor();
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Draws the content view over clear on the whole canvas, the window's top-left corner at the
    // canvas's.
    void renderWindow(const Window& window, Canvas canvas, CanvasScale scale = {});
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
        const std::function<Canvas(const std::vector<PixelRect>& changing)>& begin,
        CanvasScale scale = {});
    // How many pixels of the camera frame the window shows fall on one window point, along the
    // axis where they lie densest; absent while it shows none. Drawn at that many canvas pixels
    // per point (or at one, where it is more), the picture keeps every camera pixel it shows.
    std::optional<double> framePixelsPerPoint(const Window& window);
    // The next canvas of this size that updateWindow gets is a new, transparent one: only what
    // the picture reaches is drawn on it, and the rest of its memory is never touched (memory
    // shared with a display server becomes ours only where it is written).
    void startOnClearCanvas(int width, int height);
    // Draws the view and its subviews over clear, its top-left corner at the canvas's.
    void renderView(const View& view, Canvas canvas);

    // The window as a new frame of its own size.
    VideoFrame snapshot(const Window& window);

private:
    struct State;
    struct Picture;
    Picture compose(const View* view, int width, int height, CanvasScale scale);
    Picture composeWindow(const Window& window, int width, int height, CanvasScale scale);
    void draw(const Picture& picture, Canvas canvas, const std::vector<compositing::Span>& rows);
    std::unique_ptr<State> state_;
};

}  // namespace platform
