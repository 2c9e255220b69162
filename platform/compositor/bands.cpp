/*
 * Groups per-row spans into rectangles in one scan from top to bottom. A band grows while each
 * row's ends stay within the slack of the band's first row, and it is closed by an empty row or by
 * a row that strays too far.
 */
#include "platform/compositor/bands.h"

#include <algorithm>
#include <cstdlib>

namespace platform::compositing {
namespace {

// How far, in columns, a row's ends may stray from those of its band's first row.
constexpr int slack = 24;

}  // namespace

std::vector<PixelRect> bandsOf(const std::vector<Span>& rows) {
    std::vector<PixelRect> bands;
    Span first, band;
    int top = 0;
    auto close = [&](int bottom) {
        if (!band.empty())
            bands.push_back({band.x0, top, band.x1 - band.x0, bottom - top});
        band = {};
    };
    for (int y = 0; y < int(rows.size()); ++y) {
        const Span row = rows[y];
        // Rows are compared with the band's first row, not with the previous one, so a slow drift
        // cannot stretch a band without end. With a first row of 100..200, a row of 130..200 is 30
        // off on the left, which is more than 24, so it starts a new band.
        const bool fits = !band.empty() && !row.empty() && std::abs(row.x0 - first.x0) <= slack &&
                          std::abs(row.x1 - first.x1) <= slack;
        if (fits) {
            // The band widens to the hull of its rows, so its rectangle covers every row in it.
            band = hull(band, row);
            continue;
        }
        close(y);
        if (!row.empty()) {
            first = band = row;
            top = y;
        }
    }
    // Closes the last band at the bottom edge.
    close(int(rows.size()));
    return bands;
}

}  // namespace platform::compositing
