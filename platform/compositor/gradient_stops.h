#pragma once

#include <algorithm>
#include <vector>

#include "platform/layers.h"

namespace platform::compositing {

// What a gradient lets through as a mask: the alpha of its colours at each value of the gradient
// parameter. Stops are interpolated linearly; before the first stop the first alpha holds, after
// the last the last. Without locations, or with a different number of them than colours, the
// stops are spread evenly.
class GradientStops {
public:
    explicit GradientStops(const GradientLayer& layer);
    // 0...1; 0 for a gradient without colours. Inline: masks are built a pixel at a time.
    double alphaAt(double t) const {
        if (alphas_.empty())
            return 0;
        double alpha = alphas_.back();
        if (!(t > locations_.front())) {
            alpha = alphas_.front();
        } else {
            for (std::size_t i = 1; i < alphas_.size(); ++i) {
                if (t < locations_[i]) {
                    const double fraction = (t - locations_[i - 1]) * inverseSpans_[i - 1];
                    alpha = alphas_[i - 1] + (alphas_[i] - alphas_[i - 1]) * fraction;
                    break;
                }
            }
        }
        return std::clamp(alpha, 0.0, 1.0);
    }
    // The parameter from which on the alpha is 0 for good (the last stop's location when the
    // stops fade out), or infinity.
    double transparentFrom() const;
    bool operator==(const GradientStops&) const = default;

private:
    std::vector<double> locations_;
    std::vector<double> alphas_;
    std::vector<double> inverseSpans_;  // 1 / (distance to the next stop)
};

}  // namespace platform::compositing
