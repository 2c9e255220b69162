/*
 * Walks a view tree and its layer trees into the LayerPlan of its one camera layer. Planner
 * carries an Inherited record down each layer branch: the map to the canvas, the product of
 * opacities, the clip spans and the mask. Only placing the camera writes the plan. Unsupported
 * layers throw during the walk, whether or not they would show.
 */
#include "platform/compositor/layer_plan.h"

#include "platform/compositor/compositor.h"

namespace platform::compositing {
namespace {

// A layer's own coordinates to the canvas, one map per axis.
struct ToCanvas {
    AxisMap x, y;
    // `inner` applies first and this map second, so a child's map is its parent's map after its
    // own.
    ToCanvas after(const ToCanvas& inner) const { return {x.after(inner.x), y.after(inner.y)}; }
};

struct MaskUse {
    const GradientLayer* gradient = nullptr;
    ToCanvas toCanvas;
};

struct Inherited {
    ToCanvas toCanvas;
    float opacity = 1;
    Span columns;
    Span rows;
    std::optional<MaskUse> mask;
};

// The transform turns the layer about the centre of `frame`, then the frame's origin places it.
ToCanvas layerToSuperlayer(const Layer& layer, Rect frame) {
    const AffineTransform t = layer.affineTransform();
    if (t.b != 0 || t.c != 0)
        throw UnsupportedLayerTree(
            "a layer is turned or sheared; the compositor draws layers "
            "only scaled, mirrored and moved");
    const double cx = frame.width / 2, cy = frame.height / 2;
    // The frame is width 100 and a = -1 at tx 0, so the offset is frame.x + 100. Layer x 0 maps to
    // frame.x + 100 and x 100 maps to frame.x: the layer is mirrored in place within its frame.
    return {{t.a, frame.x + cx + t.tx - t.a * cx}, {t.d, frame.y + cy + t.ty - t.d * cy}};
}

class Planner {
public:
    Planner(int width, int height) : width_(width), height_(height) {}

    // Each view starts a fresh Inherited record: the whole canvas, opacity 1 and no mask. A
    // superview's opacity, clips and mask never reach its subviews.
    void view(const View& view, const ToCanvas& toCanvas) {
        if (const Layer* layer = view.layer())
            this->layer(*layer, view.bounds(),
                        Inherited{toCanvas, 1, {0, width_}, {0, height_}, std::nullopt});
        for (const auto& subview : view.subviews()) {
            const Rect frame = subview->frame();
            this->view(*subview, toCanvas.after({{1, frame.x}, {1, frame.y}}));
        }
    }

    LayerPlan plan;

private:
    // The mask is taken before the camera is placed, so it covers this layer and its sublayers.
    // The gradient is mapped in this layer's own space.
    void layer(const Layer& layer, Rect frame, Inherited inherited) {
        const ToCanvas toCanvas = inherited.toCanvas.after(layerToSuperlayer(layer, frame));
        inherited.opacity *= layer.opacity();
        if (layer.mask()) {
            const auto* gradient = dynamic_cast<const GradientLayer*>(layer.mask().get());
            if (!gradient)
                throw UnsupportedLayerTree(
                    "a mask is not a gradient layer; the compositor masks "
                    "only with gradients");
            if (inherited.mask)
                throw UnsupportedLayerTree(
                    "a layer is under more than one mask; the compositor "
                    "draws one mask at most");
            inherited.mask =
                MaskUse{gradient, toCanvas.after(layerToSuperlayer(*gradient, gradient->frame()))};
        }
        // Its bounds, or nothing when the layer collapses onto a line.
        const auto fromX = toCanvas.x.inverted(), fromY = toCanvas.y.inverted();
        const Span columns = fromX ? centresInside(*fromX, frame.width, width_) : Span{};
        const Span rows = fromY ? centresInside(*fromY, frame.height, height_) : Span{};
        if (const auto* camera = dynamic_cast<const CaptureVideoPreviewLayer*>(&layer)) {
            if (camera_)
                throw UnsupportedLayerTree(
                    "a tree holds more than one camera layer; the "
                    "compositor draws one");
            // Set even when the layer collapses and is not placed, so a collapsed camera layer
            // still counts toward the single-camera limit.
            camera_ = camera;
            if (fromX && fromY)
                place(*camera, frame, *fromX, *fromY, inherited, columns, rows);
        } else if (const auto* gradient = dynamic_cast<const GradientLayer*>(&layer);
                   gradient && !gradient->colors().empty()) {
            throw UnsupportedLayerTree(
                "a gradient layer draws content; the compositor draws "
                "gradients only as masks");
        }
        // This clips only the sublayers. The camera's own bounds are intersected in place.
        if (layer.masksToBounds()) {
            inherited.columns = intersection(inherited.columns, columns);
            inherited.rows = intersection(inherited.rows, rows);
        }
        inherited.toCanvas = toCanvas;
        for (const auto& sublayer : layer.sublayers())
            this->layer(*sublayer, sublayer->frame(), inherited);
    }

    void place(const CaptureVideoPreviewLayer& camera, Rect frame, const AxisMap& fromX,
               const AxisMap& fromY, const Inherited& inherited, Span columns, Span rows) {
        // At zero opacity the plan stays empty and nothing is drawn, but the walk goes on, so
        // unsupported layers below still throw.
        if (inherited.opacity <= 0)
            return;
        std::optional<MaskPlan> mask;
        if (inherited.mask) {
            const auto maskX = inherited.mask->toCanvas.x.inverted();
            const auto maskY = inherited.mask->toCanvas.y.inverted();
            // A mask that collapses onto a line lets nothing through, so the camera is left out.
            if (!maskX || !maskY)
                return;
            const GradientLayer& gradient = *inherited.mask->gradient;
            mask = MaskPlan{gradient.type(),
                            gradient.startPoint(),
                            gradient.endPoint(),
                            GradientStops(gradient),
                            *maskX,
                            *maskY,
                            gradient.frame().width,
                            gradient.frame().height,
                            gradient.opacity()};
        }
        // This is reached at most once, since a second camera layer throws before it can be
        // placed.
        plan = LayerPlan{&camera,
                         fromX,
                         fromY,
                         frame.width,
                         frame.height,
                         inherited.opacity,
                         intersection(inherited.columns, columns),
                         intersection(inherited.rows, rows),
                         mask};
    }

    int width_;
    int height_;
    const CaptureVideoPreviewLayer* camera_ = nullptr;
};

}  // namespace

LayerPlan planOf(const View& view, int width, int height, CanvasScale scale) {
    Planner planner(width, height);
    // The root map has no offset, so the view's top-left corner is the canvas origin. At a scale
    // of 0.5, point 200 lands on canvas pixel 100.
    planner.view(view, {{scale.x, 0}, {scale.y, 0}});
    return planner.plan;
}

}  // namespace platform::compositing
