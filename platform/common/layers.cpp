/*
 * Edits layer trees. Ownership runs downward through shared_ptr, while each layer keeps a raw
 * parent_ link to the layer holding it as a sublayer or mask. Each setter stores its value and
 * calls changed(), which climbs the parent_ links to the root and runs the root's tree-changed
 * handler, so one handler on the root hears edits anywhere below it, masks included.
 */
#include "platform/layers.h"

namespace platform {

// A pure scale: no rotation, shear or translation.
AffineTransform affineTransformMakeScale(double sx, double sy) {
    return {sx, 0, 0, sy, 0, 0};
}

Color colorCreateGenericGray(double gray, double alpha) {
    return {gray, gray, gray, alpha};
}

// Sublayers and the mask can outlive this layer through other owners; clearing their parent_ keeps
// changed() from climbing into a destroyed layer.
Layer::~Layer() {
    for (auto& sublayer : sublayers_)
        sublayer->parent_ = nullptr;
    if (mask_)
        mask_->parent_ = nullptr;
}

// Only the root's handler runs, so a handler set on a layer that has a parent is not called by
// edits.
void Layer::changed() {
    Layer* root = this;
    while (root->parent_)
        root = root->parent_;
    if (root->treeChanged_)
        root->treeChanged_();
}

void Layer::setTreeChangedHandler(std::function<void()> handler) {
    treeChanged_ = std::move(handler);
}

void Layer::setFrame(Rect frame) {
    frame_ = frame;
    changed();
}

void Layer::setOpacity(float opacity) {
    opacity_ = opacity;
    changed();
}

void Layer::setAffineTransform(AffineTransform transform) {
    transform_ = transform;
    changed();
}

void Layer::setMasksToBounds(bool masks) {
    masksToBounds_ = masks;
    changed();
}

// The old mask is unlinked first, so its later edits no longer reach this tree; nullptr simply
// removes the mask.
void Layer::setMask(std::shared_ptr<Layer> mask) {
    if (mask_)
        mask_->parent_ = nullptr;
    mask_ = std::move(mask);
    if (mask_)
        mask_->parent_ = this;
    changed();
}

// changed() runs after the link is made; it climbs from this layer, so the root above it is
// notified.
void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    layer->parent_ = this;
    sublayers_.push_back(std::move(layer));
    changed();
}

void GradientLayer::setType(GradientType type) {
    type_ = type;
    changed();
}

void GradientLayer::setStartPoint(Point point) {
    start_ = point;
    changed();
}

void GradientLayer::setEndPoint(Point point) {
    end_ = point;
    changed();
}

void GradientLayer::setLocations(std::vector<double> locations) {
    locations_ = std::move(locations);
    changed();
}

void GradientLayer::setColors(std::vector<Color> colors) {
    colors_ = std::move(colors);
    changed();
}

// The layer shares ownership of the session, which stays alive at least as long as the layer.
CaptureVideoPreviewLayer::CaptureVideoPreviewLayer(std::shared_ptr<CaptureSession> session)
    : session_(std::move(session)) {}

void CaptureVideoPreviewLayer::setVideoGravity(VideoGravity gravity) {
    gravity_ = gravity;
    changed();
}

}  // namespace platform
