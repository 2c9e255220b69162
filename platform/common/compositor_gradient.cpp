/*
 * Evaluates a gradient layer at points of its own space. The constructor turns the unit-space
 * start and end points into points and settles the stops. parameterAt reduces a point to one
 * parameter, segmentAt finds the stops around it, and colorAt or alphaAt interpolates between
 * them.
 */
#include "platform/common/compositor_gradient.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::compositing {
namespace {

// 1 / radius, where a zero radius leaves only the centre line inside the ellipse.
double inverse(double radius) {
    return radius != 0 ? 1 / radius : std::numeric_limits<double>::infinity();
}

// Distance from the centre along one axis, in radii.
double radialOffset(double offset, double inverseRadius) {
    // A zero offset on a zero-radius axis would otherwise be 0 * infinity, a NaN; any other offset
    // on that axis becomes infinite, past the last stop.
    return offset == 0 ? 0 : offset * inverseRadius;
}

Color mix(const Color& from, const Color& to, double f) {
    return {from.red + (to.red - from.red) * f, from.green + (to.green - from.green) * f,
            from.blue + (to.blue - from.blue) * f, from.alpha + (to.alpha - from.alpha) * f};
}

}  // namespace

GradientShader::GradientShader(const GradientLayer& layer, double width, double height)
    : type_(layer.type()), colors_(layer.colors()) {
    const Point start = layer.startPoint(), end = layer.endPoint();
    start_ = {start.x * width, start.y * height};
    if (type_ == GradientType::radial) {
        // Start (0.5, 0.5) and end (1, 0.5) in a 200x100 layer give centre (100, 50) and radii 100
        // and 0, so axis_ is (0.01, infinity).
        axis_ = {inverse(std::abs(end.x - start.x) * width),
                 inverse(std::abs(end.y - start.y) * height)};
    } else {
        axis_ = {(end.x - start.x) * width, (end.y - start.y) * height};
        const double lengthSquared = axis_.x * axis_.x + axis_.y * axis_.y;
        // A zero-length axis makes every parameter 0.
        inverseAxialLengthSquared_ = lengthSquared != 0 ? 1 / lengthSquared : 0;
    }
    locations_ = layer.locations();
    if (locations_.size() != colors_.size()) {
        locations_.resize(colors_.size());
        // Three colours get locations 0, 0.5, 1; a single colour gets 0.
        for (std::size_t i = 0; i < colors_.size(); ++i)
            locations_[i] = colors_.size() == 1 ? 0 : double(i) / double(colors_.size() - 1);
    }
    for (std::size_t i = 1; i < locations_.size(); ++i) {
        const double span = locations_[i] - locations_[i - 1];
        // Repeated or falling locations give a zero inverse, so that segment's fraction is 0.
        inverseSpans_.push_back(span > 0 ? 1 / span : 0);
    }
}

double GradientShader::parameterAt(Point local) const {
    if (type_ == GradientType::radial) {
        const double dx = radialOffset(local.x - start_.x, axis_.x);
        const double dy = radialOffset(local.y - start_.y, axis_.y);
        return std::sqrt(dx * dx + dy * dy);
    }
    // Projection over the squared length: 0 at the start, 1 at the end; axis (100, 0) and a point
    // 50 right of the start give 0.5.
    return ((local.x - start_.x) * axis_.x + (local.y - start_.y) * axis_.y) *
           inverseAxialLengthSquared_;
}

GradientShader::Segment GradientShader::segmentAt(double t) const {
    // Negated so a NaN parameter also takes the first colour.
    if (!(t > locations_.front()))
        return {0, 0};
    // The first location above t closes the segment, so t on a stop gives fraction 0; locations 0,
    // 0.5, 1 and t 0.75 give index 1, fraction 0.5.
    for (std::size_t i = 1; i < colors_.size(); ++i) {
        if (t < locations_[i])
            return {i - 1, (t - locations_[i - 1]) * inverseSpans_[i - 1]};
    }
    return {colors_.size() - 1, 0};
}

Premultiplied GradientShader::colorAt(Point local) const {
    if (colors_.empty())
        return {};
    const Segment s = segmentAt(parameterAt(local));
    const Color c = s.fraction == 0 ? colors_[s.index]
                                    : mix(colors_[s.index], colors_[s.index + 1], s.fraction);
    const double alpha = std::clamp(c.alpha, 0.0, 1.0);
    auto channel = [alpha](double v) { return std::clamp(v, 0.0, 1.0) * alpha; };
    return {channel(c.blue), channel(c.green), channel(c.red), alpha};
}

double GradientShader::alphaAt(Point local) const {
    if (colors_.empty())
        return 0;
    const Segment s = segmentAt(parameterAt(local));
    double alpha = colors_[s.index].alpha;
    if (s.fraction != 0)
        alpha += (colors_[s.index + 1].alpha - alpha) * s.fraction;
    return std::clamp(alpha, 0.0, 1.0);
}

}  // namespace platform::compositing
