/*
 * Samples a mask layer's alpha at canvas points and describes a mask for the coverage cache's key.
 * A sampler maps the point into the mask's own space and gives 0 outside its frame size. Inside,
 * it multiplies the gradient's or the camera frame's alpha by the mask's opacity; other kinds of
 * layer give 0.
 */
#include "platform/common/compositor_mask.h"

namespace platform::compositing {

MaskSampler::MaskSampler(const MaskUse& use)
    : fromCanvas_(use.fromCanvas),
      width_(use.mask->frame().width),
      height_(use.mask->frame().height),
      opacity_(use.mask->opacity()) {
    if (const auto* gradient = dynamic_cast<const GradientLayer*>(use.mask)) {
        gradient_.emplace(*gradient, width_, height_);
    } else if (const auto* preview = dynamic_cast<const CaptureVideoPreviewLayer*>(use.mask)) {
        // The frame is fetched once, so one sampler sees one frame; without a usable frame the
        // mask gives 0 everywhere.
        frame_ = shownFrame(*preview);
        if (frame_) {
            const Rect placed = gravityRect(preview->videoGravity(), frame_->width, frame_->height,
                                            width_, height_);
            frameMapping_ = FrameMapping::of(placed, *frame_);
        }
    }
}

double MaskSampler::alphaAt(Point canvas) const {
    const Point local = fromCanvas_.apply(canvas);
    if (!(local.x >= 0 && local.x < width_ && local.y >= 0 && local.y < height_))
        return 0;
    if (gradient_)
        return gradient_->alphaAt(local) * opacity_;
    if (frame_)
        return sampleFrame(*frame_, frameMapping_.apply(local)).alpha * opacity_;
    return 0;
}

bool appendMaskKey(const MaskUse& use, std::vector<double>& key) {
    const Layer& mask = *use.mask;
    // Returning false makes shapeKey leave the item without a key.
    if (dynamic_cast<const CaptureVideoPreviewLayer*>(&mask))
        return false;
    const Affine& m = use.fromCanvas;
    key.insert(key.end(), {m.a, m.b, m.c, m.d, m.tx, m.ty, mask.frame().width, mask.frame().height,
                           mask.opacity()});
    const auto* gradient = dynamic_cast<const GradientLayer*>(&mask);
    if (!gradient) {
        // A 0 tag for a non-gradient mask, and 1 before gradient data, keep the two kinds of key
        // apart; counts precede the locations and colours for the same reason.
        key.push_back(0);
        return true;
    }
    key.insert(key.end(), {1.0, double(gradient->type()), gradient->startPoint().x,
                           gradient->startPoint().y, gradient->endPoint().x, gradient->endPoint().y,
                           double(gradient->locations().size())});
    key.insert(key.end(), gradient->locations().begin(), gradient->locations().end());
    key.push_back(double(gradient->colors().size()));
    for (const Color& c : gradient->colors())
        key.insert(key.end(), {c.red, c.green, c.blue, c.alpha});
    return true;
}

}  // namespace platform::compositing
