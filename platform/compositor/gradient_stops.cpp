#include "platform/compositor/gradient_stops.h"

#include <algorithm>
#include <limits>

namespace platform::compositing {

GradientStops::GradientStops(const GradientLayer& layer) : locations_(layer.locations()) {
    const auto& colors = layer.colors();
    for (const Color& c : colors)
        alphas_.push_back(c.alpha);
    if (locations_.size() != colors.size()) {
        locations_.resize(colors.size());
        for (std::size_t i = 0; i < colors.size(); ++i)
            locations_[i] = colors.size() == 1 ? 0 : double(i) / double(colors.size() - 1);
    }
    for (std::size_t i = 1; i < locations_.size(); ++i) {
        const double span = locations_[i] - locations_[i - 1];
        inverseSpans_.push_back(span > 0 ? 1 / span : 0);
    }
}

double GradientStops::transparentFrom() const {
    if (alphas_.empty())
        return -std::numeric_limits<double>::infinity();
    // Out of order, the stops are looked up in an order of their own.
    if (!std::is_sorted(locations_.begin(), locations_.end()))
        return std::numeric_limits<double>::infinity();
    // Back from the last stop while the alpha stays 0: between two such stops it is 0 too.
    std::size_t i = alphas_.size();
    while (i > 0 && alphas_[i - 1] <= 0)
        --i;
    if (i == alphas_.size())
        return std::numeric_limits<double>::infinity();
    return i == 0 ? -std::numeric_limits<double>::infinity() : locations_[i];
}

}  // namespace platform::compositing
