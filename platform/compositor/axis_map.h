#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/compositor/span.h"

namespace platform::compositing {

// v' = scale * v + offset along one axis: the layers this compositor draws are only scaled,
// mirrored and moved, so each axis maps on its own.
struct AxisMap {
    double scale = 1;
    double offset = 0;

    double apply(double v) const { return scale * v + offset; }
    // This map after `inner`: v -> this(inner(v)).
    AxisMap after(const AxisMap& inner) const {
        return {scale * inner.scale, scale * inner.offset + offset};
    }
    // Absent when the map collapses the axis onto a point.
    std::optional<AxisMap> inverted() const {
        if (scale == 0 || !std::isfinite(scale))
            return std::nullopt;
        return AxisMap{1 / scale, -offset / scale};
    }
    bool operator==(const AxisMap&) const = default;
};

// The canvas positions [0, canvasSize) whose pixel centres `toLocal` maps into [0, size).
inline Span centresInside(const AxisMap& toLocal, double size, int canvasSize) {
    int first = canvasSize, last = 0;
    for (int i = 0; i < canvasSize; ++i) {
        const double v = toLocal.apply(i + 0.5);
        if (v >= 0 && v < size) {
            first = std::min(first, i);
            last = i + 1;
        }
    }
    return first < last ? Span{first, last} : Span{};
}

}  // namespace platform::compositing
