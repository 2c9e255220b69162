#pragma once

#include <cstdint>
#include <vector>

#include "platform/compositor/compositor.h"

namespace platform::linux_desktop::wayland {

// Several canvases of one size, taken in turns, each brought to the picture last submitted
// before it is drawn again: only what changed since it last was is copied over from the newest
// canvas. The memory is the caller's.
class PictureRing {
public:
    // `pixels`: one block of height * width * 4 bytes per canvas, zero (transparent).
    PictureRing(int width, int height, std::vector<std::uint8_t*> pixels);

    // Brings canvas `index` to the picture last submitted, except within `redrawn`, which the
    // caller is about to draw over: what is stale there is cleared instead of copied, as the
    // compositor writes every pixel the present picture reaches and leaves the rest transparent.
    Canvas prepare(int index, const std::vector<PixelRect>& redrawn);
    // Canvas `index` now holds the newest picture, which differs from the one before in
    // `changed`.
    void submitted(int index, const std::vector<PixelRect>& changed);

private:
    struct Slot {
        std::uint8_t* pixels;
        // Where this canvas's picture differs from the newest one.
        std::vector<PixelRect> stale;
    };
    void catchUp(Slot& slot, const Slot& newest, const PixelRect& stale,
                 const std::vector<PixelRect>& redrawn) const;

    int width_;
    int height_;
    int stride_;
    std::vector<Slot> slots_;
    int newest_ = -1;
};

}  // namespace platform::linux_desktop::wayland
