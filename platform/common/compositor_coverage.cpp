/*
 * Turns a drawing item into a coverage map. Each region's row run is solved exactly and the runs
 * are intersected. Mask alphas are then multiplied in at pixel centres and kept as a 16-bit shape,
 * which the opacity scales into 8-bit factors. CoverageCache keys shapes with shapeKey, keeps the
 * most recently used entries across pictures, and gives items without a key an entry from a
 * per-picture pool. beginPicture must precede a picture's coverageOf calls, because it marks which
 * entries the present picture holds.
 */
#include "platform/common/compositor_coverage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/common/compositor_mask.h"

namespace platform::compositing {
namespace {

// How many keyed entries beginPicture lets survive; within one picture the list can grow past it
// when every entry is in use.
constexpr std::size_t keptEntries = 4;
// Shape alpha is kept in 16 bits, with this value meaning full coverage.
constexpr double fullAlpha = 65535;

// Half-open test of one pixel's centre against the region's own rectangle, [0, width) by [0,
// height).
bool inside(const Region& region, int x, int y) {
    const Point p = region.fromCanvas.apply({x + 0.5, y + 0.5});
    return p.x >= 0 && p.x < region.width && p.y >= 0 && p.y < region.height;
}

// The columns of row y whose pixel centres lie inside the region. The region is convex, so they
// are one run: solve for it, then settle its ends with the exact test.
Span rowSpan(const Region& region, int y, int width) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const Affine& m = region.fromCanvas;
    const double centreY = y + 0.5;
    double lo = -infinity, hi = infinity;
    // Keeps the X where 0 <= slope * X + offset < limit.
    auto constrain = [&](double slope, double offset, double limit) {
        // Along the row this coordinate does not change with X, so either the whole row passes or
        // none does; hi = -infinity makes the lo <= hi test fail.
        if (slope == 0) {
            if (!(offset >= 0 && offset < limit))
                hi = -infinity;
            return;
        }
        // A negative slope swaps the two ends, hence the min and max; slope 1, offset -10, limit 5
        // keeps centres 10...15.
        const double a = -offset / slope, b = (limit - offset) / slope;
        lo = std::max(lo, std::min(a, b));
        hi = std::min(hi, std::max(a, b));
    };
    constrain(m.a, m.c * centreY + m.tx, region.width);
    constrain(m.b, m.d * centreY + m.ty, region.height);
    // Written negated so a NaN bound also gives an empty run.
    if (!(lo <= hi))
        return {};
    // lo and hi bound pixel centres; subtracting 0.5 turns them into columns, and one spare column
    // on each side absorbs rounding before the exact test trims the ends. In the example above the
    // search starts at [8, 16) and ends at [10, 15).
    int x0 = int(std::clamp(std::floor(lo - 0.5) - 1, 0.0, double(width)));
    int x1 = int(std::clamp(std::ceil(hi - 0.5) + 1, 0.0, double(width)));
    while (x0 < x1 && !inside(region, x0, y))
        ++x0;
    while (x1 > x0 && !inside(region, x1 - 1, y))
        --x1;
    return {x0, x1};
}

// Everything the coverage depends on but the opacity; absent when it depends on camera frames.
std::optional<std::vector<double>> shapeKey(const DrawItem& item, int width, int height) {
    // Compared with ==; each list is preceded by its length, so items with different region or
    // mask counts get different keys.
    std::vector<double> key{double(width), double(height), double(item.regions.size())};
    for (const Region& r : item.regions) {
        const Affine& m = r.fromCanvas;
        key.insert(key.end(), {m.a, m.b, m.c, m.d, m.tx, m.ty, r.width, r.height});
    }
    key.push_back(double(item.masks.size()));
    for (const MaskUse& mask : item.masks) {
        // One mask that appendMaskKey refuses leaves the whole item without a key.
        if (!appendMaskKey(mask, key))
            return std::nullopt;
    }
    return key;
}

}  // namespace

struct CoverageCache::Entry {
    std::vector<double> key;
    // The shape: coverage without opacity, 0...fullAlpha, and the runs where it is not zero.
    std::vector<std::uint16_t> alpha;
    std::vector<Span> spans;
    // Height + 1 entries after buildShape; the spans of row y are [rowBegin[y], rowBegin[y + 1]).
    std::vector<std::size_t> rowBegin;
    // -1 means no map has been built for the present shape, so coverageOf rebuilds it for any
    // other opacity.
    float opacity = -1;
    CoverageMap map;
    // Clock value of the last coverageOf; a value above pictureStart_ means the present picture
    // uses this entry.
    std::uint64_t lastUse = 0;

    void buildShape(const DrawItem& item, int width, int height);
    void applyOpacity(float newOpacity);
};

void CoverageCache::Entry::buildShape(const DrawItem& item, int width, int height) {
    std::vector<MaskSampler> masks;
    masks.reserve(item.masks.size());
    for (const MaskUse& use : item.masks)
        masks.emplace_back(use);
    alpha.assign(std::size_t(width) * height, 0);
    spans.clear();
    rowBegin.assign(1, 0);
    for (int y = 0; y < height; ++y) {
        // Each region narrows the run, starting from the whole row. With no regions the whole row
        // counts, and disjoint runs leave x0 >= x1, so the loop below does nothing and the row
        // stays 0.
        Span run{0, width};
        for (const Region& region : item.regions) {
            const Span s = rowSpan(region, y, width);
            run = {std::max(run.x0, s.x0), std::min(run.x1, s.x1)};
        }
        std::uint16_t* row = &alpha[std::size_t(y) * width];
        int open = -1;
        for (int x = run.x0; x < run.x1; ++x) {
            // Masks multiply: two masks of alpha 0.5 give 0.25, stored as 16384; with no masks
            // every pixel in the run gets fullAlpha.
            double a = 1;
            for (const MaskSampler& mask : masks)
                a *= mask.alphaAt({x + 0.5, y + 0.5});
            row[x] = std::uint16_t(std::clamp(a, 0.0, 1.0) * fullAlpha + 0.5);
            if (row[x] != 0 && open < 0)
                open = x;
            if (row[x] == 0 && open >= 0) {
                spans.push_back({open, x});
                open = -1;
            }
        }
        // A span still open at the end of the run closes there.
        if (open >= 0)
            spans.push_back({open, run.x1});
        rowBegin.push_back(spans.size());
    }
    map.width = width;
    map.height = height;
    // Makes the next coverageOf rebuild the map from this new shape.
    opacity = -1;
}

void CoverageCache::Entry::applyOpacity(float newOpacity) {
    opacity = newOpacity;
    // Maps 0...fullAlpha onto 0...255 times the clamped opacity: full alpha at opacity 0.5 gives
    // 127.5, rounded to 128.
    const double scale = std::clamp(double(newOpacity), 0.0, 1.0) * 255 / fullAlpha;
    map.factors.assign(alpha.size(), 0);
    map.spans.clear();
    map.rowBegin.assign(1, 0);
    const std::size_t rows = rowBegin.size() - 1;
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint16_t* in = &alpha[y * map.width];
        std::uint8_t* out = &map.factors[y * map.width];
        for (std::size_t i = rowBegin[y]; i < rowBegin[y + 1]; ++i) {
            int open = -1;
            // Only the shape's spans are rescaled, and a span splits again wherever a low alpha
            // times the opacity rounds to zero.
            for (int x = spans[i].x0; x < spans[i].x1; ++x) {
                out[x] = std::uint8_t(in[x] * scale + 0.5);
                if (out[x] != 0 && open < 0)
                    open = x;
                if (out[x] == 0 && open >= 0) {
                    map.spans.push_back({open, x});
                    open = -1;
                }
            }
            if (open >= 0)
                map.spans.push_back({open, spans[i].x1});
        }
        map.rowBegin.push_back(map.spans.size());
    }
}

CoverageCache::CoverageCache() = default;
CoverageCache::~CoverageCache() = default;

void CoverageCache::beginPicture() {
    // Every entry stamped after this point belongs to the present picture. Pooled entries are
    // handed out again from the first, so their previous maps get overwritten.
    pictureStart_ = clock_;
    uncachedInUse_ = 0;
    // Keeps the keptEntries most recently used entries and drops the rest.
    if (entries_.size() > keptEntries) {
        std::sort(entries_.begin(), entries_.end(),
                  [](const auto& a, const auto& b) { return a->lastUse > b->lastUse; });
        entries_.resize(keptEntries);
    }
}

CoverageCache::Entry& CoverageCache::entryFor(const DrawItem& item, int width, int height) {
    auto key = shapeKey(item, width, height);
    // Each item without a key takes the next pooled entry, so it keeps its own map until
    // beginPicture resets the pool.
    if (!key) {
        if (uncachedInUse_ == uncached_.size())
            uncached_.push_back(std::make_unique<Entry>());
        Entry& entry = *uncached_[uncachedInUse_++];
        entry.buildShape(item, width, height);
        return entry;
    }
    for (auto& entry : entries_) {
        // An entry this picture already uses keeps its opacity: another layer of the same shape
        // at another opacity gets an entry of its own.
        const bool free = entry->lastUse <= pictureStart_ || entry->opacity == item.opacity;
        if (free && entry->key == *key)
            return *entry;
    }
    // The least recently used entry makes way, unless the present picture uses it.
    auto victim =
        std::min_element(entries_.begin(), entries_.end(),
                         [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
    // A new entry is added while fewer than keptEntries exist, when the list is empty, or when
    // even the least recent entry is in use. For example, a fifth shape while four entries are all
    // in use grows the list to five until beginPicture trims it.
    if (entries_.size() < keptEntries || victim == entries_.end() ||
        (*victim)->lastUse > pictureStart_) {
        entries_.push_back(std::make_unique<Entry>());
        victim = entries_.end() - 1;
    }
    Entry& entry = **victim;
    // The reused victim gets a new key and shape, and buildShape resets its opacity so the map is
    // rebuilt.
    entry.key = std::move(*key);
    entry.buildShape(item, width, height);
    return entry;
}

const CoverageMap& CoverageCache::coverageOf(const DrawItem& item, int width, int height) {
    Entry& entry = entryFor(item, width, height);
    // Stamped before the opacity check, so later lookups in this picture see the entry as in use.
    entry.lastUse = ++clock_;
    // The same shape at the same opacity returns the kept map untouched.
    if (entry.opacity != item.opacity)
        entry.applyOpacity(item.opacity);
    return entry.map;
}

}  // namespace platform::compositing
