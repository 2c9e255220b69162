#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/common/compositor_frame.h"
#include "platform/common/compositor_gradient.h"
#include "platform/common/compositor_scene.h"

namespace platform::compositing {

// The alpha a mask lets through at a canvas point: the alpha of its content times its opacity,
// nothing outside its bounds, and nothing at all for a layer without content.
class MaskSampler {
public:
    explicit MaskSampler(const MaskUse& use);
    double alphaAt(Point canvas) const;

private:
    Affine fromCanvas_;
    double width_;
    double height_;
    double opacity_;
    std::optional<GradientShader> gradient_;
    std::shared_ptr<const VideoFrame> frame_;
    FrameMapping frameMapping_;
};

// Appends everything the mask's alpha depends on; false when that includes camera frames, which
// change all the time.
bool appendMaskKey(const MaskUse& use, std::vector<double>& key);

}  // namespace platform::compositing
