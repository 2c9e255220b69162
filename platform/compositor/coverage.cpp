#include "platform/compositor/coverage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace platform::compositing {
namespace {

std::uint8_t factorOf(double coverage) {
    return std::uint8_t(std::clamp(coverage, 0.0, 1.0) * 255 + 0.5);
}

// 1 / radius, where a zero radius leaves only the centre line inside the ellipse.
double inverse(double radius) {
    return radius != 0 ? 1 / radius : std::numeric_limits<double>::infinity();
}

// Distance from the centre along one axis, in radii.
double radialOffset(double offset, double inverseRadius) {
    return offset == 0 ? 0 : offset * inverseRadius;
}

// The gradient parameter splits into a term of the column and a term of the row: radial,
// t = sqrt(column + row) with each term a squared distance in radii; axial, t = (column + row)
// scaled by the inverse of the axis's squared length.
class GradientTerms {
public:
    GradientTerms(const MaskPlan& mask, Span columns) : mask_(mask), columns_(columns) {
        const double w = mask.width, h = mask.height;
        start_ = {mask.start.x * w, mask.start.y * h};
        if (mask.type == GradientType::radial) {
            axis_ = {inverse(std::abs(mask.end.x - mask.start.x) * w),
                     inverse(std::abs(mask.end.y - mask.start.y) * h)};
        } else {
            axis_ = {(mask.end.x - mask.start.x) * w, (mask.end.y - mask.start.y) * h};
            const double lengthSquared = axis_.x * axis_.x + axis_.y * axis_.y;
            inverseAxialLengthSquared_ = lengthSquared != 0 ? 1 / lengthSquared : 0;
        }
        std::unordered_map<double, int> columnWithTerm;
        for (int x = columns.x0; x < columns.x1; ++x) {
            const double t = term(mask.x.apply(x + 0.5) - start_.x, axis_.x);
            column_.push_back(t);
            firstWithTerm_.push_back(columnWithTerm.emplace(t, x).first->second);
        }
    }

    double columnTerm(int x) const { return column_[x - columns_.x0]; }
    // The first column whose term is that of column x.
    int firstWithTerm(int x) const { return firstWithTerm_[x - columns_.x0]; }
    double rowTerm(int y) const { return term(mask_.y.apply(y + 0.5) - start_.y, axis_.y); }
    double parameter(double column, double row) const {
        return mask_.type == GradientType::radial ? std::sqrt(column + row)
                                                  : (column + row) * inverseAxialLengthSquared_;
    }

    // A few columns more than those whose pixel centres lie less than `t` radii from the centre
    // given the row's term; all the columns where that is not a plain window.
    Span radialWindow(double row, double t) const {
        if (mask_.type != GradientType::radial)
            return columns_;
        if (!(t > 0))
            return {};
        if (!std::isfinite(t))
            return columns_;
        if (row >= t * t)
            return {};
        // |scale * (x + 0.5) + offset| < reach, with the map into radii along the row.
        const double scale = mask_.x.scale * axis_.x;
        const double offset = (mask_.x.offset - start_.x) * axis_.x;
        const double reach = std::sqrt(t * t - row);
        if (scale == 0 || !std::isfinite(scale) || !std::isfinite(offset))
            return columns_;
        const double a = (-reach - offset) / scale - 0.5, b = (reach - offset) / scale - 0.5;
        const double lo = std::floor(std::min(a, b)) - 2, hi = std::ceil(std::max(a, b)) + 2;
        auto column = [&](double x) {
            return int(std::clamp(x, double(columns_.x0), double(columns_.x1)));
        };
        return {column(lo), column(hi)};
    }

private:
    double term(double offset, double axis) const {
        if (mask_.type == GradientType::radial) {
            const double d = radialOffset(offset, axis);
            return d * d;
        }
        return offset * axis;
    }

    const MaskPlan& mask_;
    Span columns_;
    Point start_;
    Point axis_;
    double inverseAxialLengthSquared_ = 0;
    std::vector<double> column_;
    std::vector<int> firstWithTerm_;
};

}  // namespace

void Coverage::update(const LayerPlan& plan, int width, int height) {
    Key key{width, height, plan.columns, plan.rows, plan.mask};
    if (built_ == key)
        return;
    build(key);
    built_ = std::move(key);
}

Span Coverage::row(int y, int least) const {
    const Span whole = rows_[y];
    const std::uint8_t* f = factors(y);
    Span span = whole;
    while (span.x0 < span.x1 && f[span.x0 - whole.x0] < least)
        ++span.x0;
    while (span.x1 > span.x0 && f[span.x1 - 1 - whole.x0] < least)
        --span.x1;
    return span;
}

void Coverage::keepRow(int y, const std::uint8_t* factors, int from, int to) {
    while (from < to && factors[from] == 0)
        ++from;
    while (to > from && factors[to - 1] == 0)
        --to;
    rowStart_[y] = factors_.size();
    rows_[y] = {};
    if (from < to) {
        rows_[y] = {from, to};
        factors_.insert(factors_.end(), factors + from, factors + to);
    }
}

void Coverage::shareRow(int y, int same) {
    rows_[y] = rows_[same];
    rowStart_[y] = rowStart_[same];
}

void Coverage::build(const Key& key) {
    rows_.assign(std::size_t(std::max(key.height, 0)), Span{});
    rowStart_.assign(rows_.size(), 0);
    factors_.clear();
    Span columns = intersection(key.columns, {0, key.width});
    Span rows = intersection(key.rows, {0, key.height});
    std::vector<std::uint8_t> row(std::size_t(std::max(key.width, 0)));
    if (!key.mask) {
        std::fill(row.begin(), row.end(), factorOf(1));
        for (int y = rows.x0; y < rows.x1; ++y) {
            if (y == rows.x0)
                keepRow(y, row.data(), columns.x0, columns.x1);
            else
                shareRow(y, rows.x0);
        }
        return;
    }
    const MaskPlan& mask = *key.mask;
    // Nothing outside the mask's bounds.
    columns = intersection(columns, centresInside(mask.x, mask.width, key.width));
    rows = intersection(rows, centresInside(mask.y, mask.height, key.height));
    if (columns.empty())
        return;
    // Room for every row at once: growing would copy what is kept and hold both copies for a
    // moment, while pages never written take no memory.
    factors_.reserve(std::size_t(columns.x1 - columns.x0) *
                     std::size_t(std::max(rows.x1 - rows.x0, 0)));
    const GradientTerms terms(mask, columns);
    const double transparentFrom = mask.stops.transparentFrom();
    // A factor depends only on its column's and its row's terms, which repeat wherever the mask
    // is symmetric (the vignette is, both ways): each is worked out once, the repeats copied.
    std::unordered_map<double, int> rowWithTerm;
    for (int y = rows.x0; y < rows.x1; ++y) {
        const double rowTerm = terms.rowTerm(y);
        if (const auto [first, added] = rowWithTerm.emplace(rowTerm, y); !added) {
            shareRow(y, first->second);
            continue;
        }
        const Span window = terms.radialWindow(rowTerm, transparentFrom);
        for (int x = window.x0; x < window.x1; ++x) {
            const int first = terms.firstWithTerm(x);
            if (first >= window.x0 && first < x) {
                row[x] = row[first];
                continue;
            }
            const double t = terms.parameter(terms.columnTerm(x), rowTerm);
            row[x] = factorOf(mask.stops.alphaAt(t) * mask.opacity);
        }
        keepRow(y, row.data(), window.x0, window.x1);
    }
}

}  // namespace platform::compositing
