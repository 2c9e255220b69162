/*
 * A slow per-pixel reference for drawing a view tree. It first walks views and layers and records
 * every camera preview layer that has a frame to show. Each record carries its canvas-to-layer
 * transform, where the frame lands, its combined opacity, its clip regions and its gradient masks.
 * It then composites those cameras at each canvas pixel centre in the order they were collected,
 * using premultiplied source-over. Other layers draw nothing and contribute only transforms,
 * opacity, clips and masks.
 */
#include "support/reference_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "platform/compositor/frame_placement.h"
#include "platform/compositor/gradient_stops.h"

using platform::AffineTransform;
using platform::CaptureVideoPreviewLayer;
using platform::GradientLayer;
using platform::Layer;
using platform::Point;
using platform::Rect;
using platform::VideoFrame;

namespace {

// x' = a*x + c*y + tx, y' = b*x + d*y + ty, the same form as AffineTransform.
struct Affine {
    // The defaults are the identity transform.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine of(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // This transform after `inner`: p -> this(inner(p)).
    Affine after(const Affine& inner) const {
        // This is the matrix product this times inner. For example,
        // translation(1,0).after(translation(2,3)) gives tx 3, ty 3.
        return {a * inner.a + c * inner.b,        b * inner.a + d * inner.b,
                a * inner.c + c * inner.d,        b * inner.c + d * inner.d,
                a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
    }
    // Absent when the transform collapses the plane onto a line or a point.
    std::optional<Affine> inverted() const {
        const double det = a * d - b * c;
        // A zero or non-finite determinant yields nothing. This lets callers skip layers that
        // cannot be mapped back from the canvas.
        if (det == 0 || !std::isfinite(det))
            return std::nullopt;
        return Affine{
            d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
};

// Maps a layer's own coordinates into its superlayer's: the transform turns the layer about the
// centre of `frame`, then the frame's origin places it.
Affine layerToSuperlayer(Rect frame, const AffineTransform& transform) {
    // For example, a frame of (10,20,40,30) has centre offsets 20 and 15. With the identity
    // transform, local (0,0) maps to (10,20).
    const double cx = frame.width / 2, cy = frame.height / 2;
    return Affine::translation(frame.x + cx, frame.y + cy)
        .after(Affine::of(transform))
        .after(Affine::translation(-cx, -cy));
}

// A rectangle (0, 0, width, height) of some layer's own space.
struct Region {
    Affine fromCanvas;
    double width = 0;
    double height = 0;

    // Bounds are half-open: a point is inside when 0 <= x < width and 0 <= y < height.
    std::optional<Point> local(Point canvas) const {
        const Point p = fromCanvas.apply(canvas);
        if (p.x >= 0 && p.x < width && p.y >= 0 && p.y < height)
            return p;
        return std::nullopt;
    }
};

// The alpha a gradient mask lets through at a canvas point: the radial or axial parameter of the
// point in the mask's own space, through the stops, times the mask's opacity.
class Mask {
public:
    Mask(const GradientLayer& gradient, const Affine& fromCanvas)
        : bounds_{fromCanvas, gradient.frame().width, gradient.frame().height},
          gradient_(&gradient),
          stops_(gradient) {}

    double alphaAt(Point canvas) const {
        const auto p = bounds_.local(canvas);
        if (!p)
            return 0;
        // Start and end points are unit coordinates scaled by the mask's size.
        const Point start{gradient_->startPoint().x * bounds_.width,
                          gradient_->startPoint().y * bounds_.height};
        const Point end{gradient_->endPoint().x * bounds_.width,
                        gradient_->endPoint().y * bounds_.height};
        double t;
        if (gradient_->type() == platform::GradientType::radial) {
            // Radii along each axis; a zero radius leaves only the centre line inside.
            auto along = [](double offset, double radius) {
                // A zero offset gives 0 even on a zero radius. A nonzero offset with a zero radius
                // gives infinity, so t lands beyond every stop. With radii of 10, offsets 6 and 8
                // give t = 1.
                if (offset == 0)
                    return 0.0;
                return radius == 0 ? std::numeric_limits<double>::infinity() : offset / radius;
            };
            const double dx = along(p->x - start.x, std::abs(end.x - start.x));
            const double dy = along(p->y - start.y, std::abs(end.y - start.y));
            t = std::sqrt(dx * dx + dy * dy);
        } else {
            const double ax = end.x - start.x, ay = end.y - start.y;
            const double lengthSquared = ax * ax + ay * ay;
            // The parameter is the point's projection onto the line from start to end. With start
            // (0,0) and end (10,0), the point (5,y) gives 0.5. Coincident points give 0.
            t = lengthSquared == 0
                    ? 0
                    : ((p->x - start.x) * ax + (p->y - start.y) * ay) / lengthSquared;
        }
        return stops_.alphaAt(t) * gradient_->opacity();
    }

private:
    Region bounds_;
    const GradientLayer* gradient_;
    platform::compositing::GradientStops stops_;
};

struct Camera {
    std::shared_ptr<const VideoFrame> frame;
    Affine fromCanvas;
    Rect placed;  // where the frame lands in the layer's own space
    double opacity = 1;
    std::vector<Region> regions;  // its bounds, then those of clipping ancestors
    std::vector<Mask> masks;
};

struct Inherited {
    Affine toCanvas;
    double opacity = 1;
    std::vector<Region> clips;
    std::vector<Mask> masks;
};

void collectLayer(const Layer& layer, Rect frame, Inherited inherited, std::vector<Camera>& out) {
    // Opacity accumulates down the tree. A zero total or a singular transform drops the layer
    // together with its whole subtree.
    inherited.opacity *= layer.opacity();
    const Affine toCanvas =
        inherited.toCanvas.after(layerToSuperlayer(frame, layer.affineTransform()));
    const auto fromCanvas = toCanvas.inverted();
    if (inherited.opacity <= 0 || !fromCanvas)
        return;
    // Only gradient masks are honoured, and a singular mask transform drops the subtree. Inherited
    // is passed by value, so masks and clips reach descendants but never siblings.
    if (const auto* gradient = dynamic_cast<const GradientLayer*>(layer.mask().get())) {
        const auto maskFromCanvas =
            toCanvas.after(layerToSuperlayer(gradient->frame(), gradient->affineTransform()))
                .inverted();
        if (!maskFromCanvas)
            return;
        inherited.masks.emplace_back(*gradient, *maskFromCanvas);
    }
    const Region bounds{*fromCanvas, frame.width, frame.height};
    const auto* preview = dynamic_cast<const CaptureVideoPreviewLayer*>(&layer);
    // A camera is clipped to its own bounds first, then to its ancestors' clips. Its own
    // masksToBounds adds a clip only for its sublayers.
    if (auto shown = preview ? platform::compositing::shownFrame(*preview) : nullptr) {
        Camera camera{shown,
                      *fromCanvas,
                      platform::compositing::gravityRect(preview->videoGravity(), shown->width,
                                                         shown->height, frame.width, frame.height),
                      inherited.opacity,
                      {bounds},
                      inherited.masks};
        camera.regions.insert(camera.regions.end(), inherited.clips.begin(), inherited.clips.end());
        out.push_back(std::move(camera));
    }
    if (layer.masksToBounds())
        inherited.clips.push_back(bounds);
    // Sublayers are placed relative to this layer's full transform, through their own frames.
    inherited.toCanvas = toCanvas;
    for (const auto& sublayer : layer.sublayers())
        collectLayer(*sublayer, sublayer->frame(), inherited, out);
}

void collectView(const platform::View& view, const Affine& toCanvas, std::vector<Camera>& out) {
    // A view's layer uses the view's bounds as its frame. Subviews are shifted by their frame
    // origin only.
    if (const Layer* layer = view.layer())
        collectLayer(*layer, view.bounds(), Inherited{toCanvas, 1, {}, {}}, out);
    for (const auto& subview : view.subviews()) {
        const Rect frame = subview->frame();
        collectView(*subview, toCanvas.after(Affine::translation(frame.x, frame.y)), out);
    }
}

// The frame's premultiplied colour, each channel 0...1, at a point of its pixel coordinates,
// interpolated bilinearly between pixel centres; transparent outside the frame, edge pixels
// extended up to its border.
std::array<double, 4> sampleFrame(const VideoFrame& frame, Point at) {
    if (!(at.x >= 0 && at.x < frame.width && at.y >= 0 && at.y < frame.height))
        return {};
    // Pixel centres sit at +0.5. For example, at.x 1.0 blends pixels 0 and 1 equally, while at.x
    // 0.2 clamps to pixel 0 alone, which extends the edge.
    const double px = std::clamp(at.x - 0.5, 0.0, frame.width - 1.0);
    const double py = std::clamp(at.y - 0.5, 0.0, frame.height - 1.0);
    const int x0 = int(px), y0 = int(py);
    const int x1 = std::min(x0 + 1, frame.width - 1), y1 = std::min(y0 + 1, frame.height - 1);
    const double fx = px - x0, fy = py - y0;
    auto pixel = [&](int x, int y) { return &frame.pixels[std::size_t(y) * frame.stride + 4 * x]; };
    std::array<double, 4> c;
    for (int k = 0; k < 4; ++k) {
        const double top = pixel(x0, y0)[k] + (pixel(x1, y0)[k] - pixel(x0, y0)[k]) * fx;
        const double bottom = pixel(x0, y1)[k] + (pixel(x1, y1)[k] - pixel(x0, y1)[k]) * fx;
        // Channels are divided by 255 to give the 0...1 range.
        c[k] = (top + (bottom - top) * fy) / 255.0;
    }
    return c;
}

}  // namespace

VideoFrame referenceRender(const platform::View& view, int width, int height) {
    std::vector<Camera> cameras;
    collectView(view, Affine{}, cameras);
    VideoFrame image{width, height, width * 4, std::vector<std::uint8_t>(width * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Point centre{x + 0.5, y + 0.5};
            std::array<double, 4> out{};
            for (const Camera& camera : cameras) {
                // The centre must lie inside the camera's own bounds and every clipping
                // ancestor's.
                const bool inside = std::all_of(camera.regions.begin(), camera.regions.end(),
                                                [&](const Region& r) { return r.local(centre); });
                if (!inside)
                    continue;
                double coverage = 1;
                for (const Mask& mask : camera.masks)
                    coverage *= mask.alphaAt(centre);
                // Mask alphas multiply together, then the result is clamped and scaled by the
                // camera's opacity.
                coverage = std::clamp(coverage, 0.0, 1.0) * std::clamp(camera.opacity, 0.0, 1.0);
                const Point local = camera.fromCanvas.apply(centre);
                const auto maps =
                    platform::compositing::FrameMaps::of(camera.placed, *camera.frame);
                const auto c =
                    sampleFrame(*camera.frame, {maps.x.apply(local.x), maps.y.apply(local.y)});
                // Premultiplied source-over. With alpha 1 and coverage 0.5, the result is half
                // this camera's colour plus half of what lay below.
                const double keep = 1 - c[3] * coverage;
                for (int k = 0; k < 4; ++k)
                    out[k] = c[k] * coverage + out[k] * keep;
            }
            for (int k = 0; k < 4; ++k)
                image.pixels[std::size_t(y) * image.stride + 4 * x + k] =
                    std::uint8_t(std::lround(out[k] * 255));
        }
    }
    return image;
}
