/*
 * Keeps several canvases in line with the newest picture lazily. On each submit, the changed
 * rectangles are added to every other canvas's stale list. On prepare, a canvas walks its stale
 * list: it copies those areas from the newest canvas and zeroes the parts the caller will redraw.
 * Only after that does the caller draw into it. Stale lists longer than the limit collapse into
 * one bounding box, which keeps the per-prepare work bounded at the cost of copying more pixels.
 */
#include "platform/linux/wayland/picture_ring.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::linux_desktop::wayland {

namespace {

// Past this many rectangles a canvas's stale area becomes their bounding box.
constexpr std::size_t maxStaleRects = 32;

// Needs a non-empty vector; for example, {0,0,10,10} and {20,5,5,5} give {0,0,25,10}.
PixelRect boundingBox(const std::vector<PixelRect>& rects) {
    int left = rects.front().x, top = rects.front().y;
    int right = left + rects.front().width, bottom = top + rects.front().height;
    for (const auto& r : rects) {
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    }
    return {left, top, right - left, bottom - top};
}

}  // namespace

PictureRing::PictureRing(int width, int height, std::vector<std::uint8_t*> pixels)
    : width_(width), height_(height), stride_(width * 4) {
    // Every canvas starts transparent, and each one's stale area collects what changed since:
    // a fresh canvas is brought up to date where pictures have been drawn, and the rest of its
    // memory is left untouched.
    for (auto* block : pixels)
        slots_.push_back({block, {}});
}

Canvas PictureRing::prepare(int index, const std::vector<PixelRect>& redrawn) {
    auto& slot = slots_[std::size_t(index)];
    // Nothing to catch up when nothing has been submitted yet, or when this canvas already holds
    // the newest picture.
    if (newest_ >= 0 && newest_ != index) {
        for (const auto& stale : slot.stale)
            catchUp(slot, slots_[std::size_t(newest_)], stale, redrawn);
    }
    // Cleared in every case, since after prepare the caller's drawing makes this canvas the
    // picture about to be submitted.
    slot.stale.clear();
    return Canvas{slot.pixels, width_, height_, stride_};
}

void PictureRing::catchUp(Slot& slot, const Slot& newest, const PixelRect& stale,
                          const std::vector<PixelRect>& redrawn) const {
    // Each row of the stale area is split into redrawn spans, which are zeroed, and the gaps
    // between them, which are copied from the newest canvas.
    std::vector<std::pair<int, int>> cleared;
    for (int y = stale.y; y < stale.y + stale.height; ++y) {
        // The row's stretches the caller redraws, left to right.
        cleared.clear();
        for (const auto& r : redrawn) {
            const int left = std::max(stale.x, r.x);
            const int right = std::min(stale.x + stale.width, r.x + r.width);
            if (y >= r.y && y < r.y + r.height && left < right)
                cleared.emplace_back(left, right);
        }
        // Sorting by left edge lets one pass from left to right cover every span. With stale x 0
        // to 100 and spans [20,40) and [30,60), the pass copies 0 to 20, zeroes 20 to 40, copies
        // nothing since 30 is below 40, zeroes 40 to 60 and copies 60 to 100.
        std::sort(cleared.begin(), cleared.end());
        std::uint8_t* to = slot.pixels + std::size_t(y) * std::size_t(stride_);
        const std::uint8_t* from = newest.pixels + std::size_t(y) * std::size_t(stride_);
        int x = stale.x;
        const auto copyUpTo = [&](int end) {
            if (end > x)
                std::memcpy(to + std::size_t(x) * 4, from + std::size_t(x) * 4,
                            std::size_t(end - x) * 4);
        };
        for (const auto& [left, right] : cleared) {
            copyUpTo(left);
            const int start = std::max(x, left);
            if (right > start)
                std::memset(to + std::size_t(start) * 4, 0, std::size_t(right - start) * 4);
            x = std::max(x, right);
        }
        copyUpTo(stale.x + stale.width);
    }
}

void PictureRing::submitted(int index, const std::vector<PixelRect>& changed) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        // An empty `changed` adds nothing to any stale list, but the submitted canvas still
        // becomes the newest.
        if (int(i) == index || changed.empty())
            continue;
        auto& stale = slots_[i].stale;
        stale.insert(stale.end(), changed.begin(), changed.end());
        // Merging trades extra copying for a bounded list, which keeps catchUp's per-row loop
        // short.
        if (stale.size() > maxStaleRects)
            stale = {boundingBox(stale)};
    }
    newest_ = index;
}

}  // namespace platform::linux_desktop::wayland
