#pragma once

namespace platform::compositing {

// Canvas columns [x0, x1) of one row; empty when x0 >= x1.
struct Span {
    int x0 = 0;
    int x1 = 0;
    bool empty() const { return x0 >= x1; }
    bool operator==(const Span&) const = default;
};

// The smallest span holding both.
inline Span hull(Span a, Span b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return {a.x0 < b.x0 ? a.x0 : b.x0, a.x1 > b.x1 ? a.x1 : b.x1};
}

// The columns in both; empty when they do not meet.
inline Span intersection(Span a, Span b) {
    return {a.x0 > b.x0 ? a.x0 : b.x0, a.x1 < b.x1 ? a.x1 : b.x1};
}

}  // namespace platform::compositing
