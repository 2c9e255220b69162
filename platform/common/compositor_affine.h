#pragma once

#include <cmath>
#include <optional>

#include "platform/geometry.h"
#include "platform/layers.h"

namespace platform::compositing {

// x' = a*x + c*y + tx, y' = b*x + d*y + ty, the same form as AffineTransform.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine of(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // This transform after `inner`: p -> this(inner(p)).
    Affine after(const Affine& inner) const {
        return {a * inner.a + c * inner.b,        b * inner.a + d * inner.b,
                a * inner.c + c * inner.d,        b * inner.c + d * inner.d,
                a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
    }
    // Absent when the transform collapses the plane onto a line or a point.
    std::optional<Affine> inverted() const {
        const double det = a * d - b * c;
        if (det == 0 || !std::isfinite(det))
            return std::nullopt;
        return Affine{
            d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    // Keeps rows as rows and columns as columns: only scaling, mirroring and moving.
    bool axisAligned() const { return b == 0 && c == 0; }
};

// Maps a layer's own coordinates into its superlayer's: the transform turns the layer about the
// centre of `frame`, then the frame's origin places it.
inline Affine layerToSuperlayer(Rect frame, const AffineTransform& transform) {
    const double cx = frame.width / 2, cy = frame.height / 2;
    return Affine::translation(frame.x + cx, frame.y + cy)
        .after(Affine::of(transform))
        .after(Affine::translation(-cx, -cy));
}

}  // namespace platform::compositing
