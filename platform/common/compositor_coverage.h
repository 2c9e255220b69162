#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/common/compositor_scene.h"
#include "platform/common/compositor_span.h"

namespace platform::compositing {

// How much of one drawing layer reaches each canvas pixel (its bounds, the clips and masks above
// it and its opacity), 0...255, with the runs of each row where that is not zero.
struct CoverageMap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> factors;  // width * height, row by row; zero outside the spans
    std::vector<Span> spans;            // row by row, left to right
    std::vector<std::size_t> rowBegin;  // the spans of row y are [rowBegin[y], rowBegin[y + 1])
    bool empty() const { return spans.empty(); }
};

// Keeps the coverage of the last few drawing layers. The shape (everything but the opacity) is
// rebuilt only when the canvas size, the geometry or a mask changes; a new opacity rescales the
// kept shape. Masks showing camera frames change with every frame and are never kept.
class CoverageCache {
public:
    CoverageCache();
    ~CoverageCache();
    // Starts a new picture: the maps handed out for the previous one may go from now on.
    void beginPicture();
    // Valid until the next picture begins, however many layers the picture has.
    const CoverageMap& coverageOf(const DrawItem& item, int width, int height);

private:
    struct Entry;
    Entry& entryFor(const DrawItem& item, int width, int height);

    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<std::unique_ptr<Entry>> uncached_;
    std::size_t uncachedInUse_ = 0;
    std::uint64_t clock_ = 0;
    std::uint64_t pictureStart_ = 0;
};

}  // namespace platform::compositing
