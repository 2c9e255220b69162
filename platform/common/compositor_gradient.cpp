#include "platform/common/compositor_gradient.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::compositing {
namespace {

// Distance from the centre along one axis, in radii; a zero radius leaves only the centre line.
double radialOffset(double offset, double radius) {
    if (radius != 0)
        return offset / radius;
    return offset == 0 ? 0 : std::numeric_limits<double>::infinity();
}

Color mix(const Color& from, const Color& to, double f) {
    return {from.red + (to.red - from.red) * f, from.green + (to.green - from.green) * f,
            from.blue + (to.blue - from.blue) * f, from.alpha + (to.alpha - from.alpha) * f};
}

}  // namespace

GradientShader::GradientShader(const GradientLayer& layer, double width, double height)
    : type_(layer.type()), width_(width), height_(height), colors_(layer.colors()) {
    const Point start = layer.startPoint(), end = layer.endPoint();
    if (type_ == GradientType::radial) {
        start_ = start;
        axis_ = {std::abs(end.x - start.x), std::abs(end.y - start.y)};
    } else {
        start_ = {start.x * width, start.y * height};
        axis_ = {(end.x - start.x) * width, (end.y - start.y) * height};
        axialLengthSquared_ = axis_.x * axis_.x + axis_.y * axis_.y;
    }
    locations_ = layer.locations();
    if (locations_.size() != colors_.size()) {
        locations_.resize(colors_.size());
        for (std::size_t i = 0; i < colors_.size(); ++i)
            locations_[i] = colors_.size() == 1 ? 0 : double(i) / double(colors_.size() - 1);
    }
}

double GradientShader::parameterAt(Point local) const {
    if (type_ == GradientType::radial) {
        const double dx = radialOffset(local.x / width_ - start_.x, axis_.x);
        const double dy = radialOffset(local.y / height_ - start_.y, axis_.y);
        return std::sqrt(dx * dx + dy * dy);
    }
    if (axialLengthSquared_ == 0)
        return 0;
    return ((local.x - start_.x) * axis_.x + (local.y - start_.y) * axis_.y) / axialLengthSquared_;
}

Color GradientShader::rampAt(double t) const {
    if (colors_.empty())
        return {};
    if (!(t > locations_.front()))
        return colors_.front();
    for (std::size_t i = 1; i < colors_.size(); ++i) {
        if (t < locations_[i]) {
            const double span = locations_[i] - locations_[i - 1];
            return mix(colors_[i - 1], colors_[i], (t - locations_[i - 1]) / span);
        }
    }
    return colors_.back();
}

Premultiplied GradientShader::colorAt(Point local) const {
    const Color c = rampAt(parameterAt(local));
    const double alpha = std::clamp(c.alpha, 0.0, 1.0);
    auto channel = [alpha](double v) { return std::clamp(v, 0.0, 1.0) * alpha; };
    return {channel(c.blue), channel(c.green), channel(c.red), alpha};
}

double GradientShader::alphaAt(Point local) const {
    return std::clamp(rampAt(parameterAt(local)).alpha, 0.0, 1.0);
}

}  // namespace platform::compositing
