#pragma once

#include <array>
#include <vector>

#include "platform/geometry.h"
#include "platform/layers.h"

namespace platform::compositing {

// Premultiplied colour, each channel 0...1.
struct Premultiplied {
    double blue = 0, green = 0, red = 0, alpha = 0;
};

// A gradient layer's colour at any point of its own space.
//
// Radial: an ellipse centred on the start point whose radii, in unit space, are the end point's
// distance from the start point along each axis; the gradient parameter is the distance from the
// centre in radii. Axial: the projection onto the line from the start point to the end point,
// measured in points. Stops are interpolated linearly (unpremultiplied, like the platform);
// before the first stop the first colour holds, after the last the last. Without locations, or
// with a different number of them than colours, the stops are spread evenly.
class GradientShader {
public:
    GradientShader(const GradientLayer& layer, double width, double height);
    Premultiplied colorAt(Point local) const;
    double alphaAt(Point local) const;

private:
    // Where the gradient parameter falls among the stops: between stop `index` and the next,
    // `fraction` of the way (0 on a stop, before the first and after the last).
    struct Segment {
        std::size_t index;
        double fraction;
    };
    double parameterAt(Point local) const;
    Segment segmentAt(double t) const;

    GradientType type_;
    Point start_;  // in points
    Point axis_;   // radial: 1 / radius along each axis, in points; axial: end - start in points
    double inverseAxialLengthSquared_ = 0;
    std::vector<double> locations_;
    std::vector<Color> colors_;
    std::vector<double> inverseSpans_;  // 1 / (distance to the next stop)
};

}  // namespace platform::compositing
