/*
 * Flattens a view hierarchy and the layer trees under it into a back-to-front list of draw items.
 * collectView walks the views depth first, composing each subview's frame offset into the canvas
 * transform, and hands each view's layer to collectLayer. collectLayer composes each layer's
 * transform, multiplies opacity and passes clips and masks down to its sublayers. Layers that draw
 * nothing add no item, but their sublayers are still visited.
 */
#include "platform/common/compositor_scene.h"

namespace platform::compositing {
namespace {

// Passed by value into each collectLayer call, so clips and masks added for one layer reach only
// its own subtree and never its siblings.
struct Inherited {
    Affine toCanvas;
    float opacity = 1;
    std::vector<Region> clips;
    std::vector<MaskUse> masks;
};

// Only camera previews and gradients with at least one colour produce pixels; any other layer only
// passes its transform, opacity, clip and mask on to its sublayers.
bool drawsContent(const Layer& layer) {
    if (dynamic_cast<const CaptureVideoPreviewLayer*>(&layer))
        return true;
    const auto* gradient = dynamic_cast<const GradientLayer*>(&layer);
    return gradient && !gradient->colors().empty();
}

void collectLayer(const Layer& layer, Rect frame, Inherited inherited, std::vector<DrawItem>& out) {
    const float opacity = inherited.opacity * layer.opacity();
    // The subtree is skipped, since its opacity products start from this value.
    if (opacity <= 0)
        return;
    const Affine toCanvas =
        inherited.toCanvas.after(layerToSuperlayer(frame, layer.affineTransform()));
    const auto fromCanvas = toCanvas.inverted();
    // A singular transform, for example a zero scale, has no inverse, so no canvas pixel can be
    // mapped back into the layer; the layer and its whole subtree are dropped.
    if (!fromCanvas)
        return;
    // The mask's frame and transform are relative to the masked layer, so its map is composed onto
    // the layer's toCanvas. The mask stays in the list for all descendants, and a singular mask
    // transform drops the subtree.
    if (layer.mask()) {
        const Affine maskToCanvas = toCanvas.after(
            layerToSuperlayer(layer.mask()->frame(), layer.mask()->affineTransform()));
        const auto maskFromCanvas = maskToCanvas.inverted();
        if (!maskFromCanvas)
            return;
        inherited.masks.push_back({layer.mask().get(), *maskFromCanvas});
    }
    // The layer's own rectangle is the item's first region. With masksToBounds it is pushed onto
    // the clips only after the item is built, so it limits the descendants and not the layer
    // again.
    const Region bounds{*fromCanvas, frame.width, frame.height};
    if (drawsContent(layer)) {
        DrawItem item{&layer,       toCanvas, *fromCanvas, frame.width,
                      frame.height, opacity,  {bounds},    inherited.masks};
        item.regions.insert(item.regions.end(), inherited.clips.begin(), inherited.clips.end());
        out.push_back(std::move(item));
    }
    if (layer.masksToBounds())
        inherited.clips.push_back(bounds);
    inherited.toCanvas = toCanvas;
    inherited.opacity = opacity;
    for (const auto& sublayer : layer.sublayers())
        collectLayer(*sublayer, sublayer->frame(), inherited, out);
}

// The view's layer gets view.bounds() as its frame and is collected before the subviews, so
// subviews land in front of it. Each subview's frame origin is an offset in its parent's space.
void collectView(const View& view, const Affine& toCanvas, std::vector<DrawItem>& out) {
    if (const Layer* layer = view.layer())
        collectLayer(*layer, view.bounds(), Inherited{toCanvas, 1, {}, {}}, out);
    for (const auto& subview : view.subviews()) {
        const Rect frame = subview->frame();
        collectView(*subview, toCanvas.after(Affine::translation(frame.x, frame.y)), out);
    }
}

}  // namespace

std::vector<DrawItem> collectDrawItems(const View& view) {
    std::vector<DrawItem> items;
    collectView(view, Affine{}, items);
    return items;
}

}  // namespace platform::compositing
