#pragma once

#include <vector>

#include "platform/compositor/compositor.h"
#include "platform/compositor/span.h"

namespace platform::compositing {

// Rectangles that hold every row's span (row y is rows[y]), and few of them: the window system
// takes each rectangle as a request of its own. Consecutive rows whose ends stay close to those of
// the band's first row share a rectangle, so an ellipse becomes a few dozen bands that cover
// little more than the ellipse itself.
std::vector<PixelRect> bandsOf(const std::vector<Span>& rows);

}  // namespace platform::compositing
