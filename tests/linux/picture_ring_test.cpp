#include "platform/linux/wayland/picture_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::linux_desktop::wayland {
namespace {

constexpr int width = 64;
constexpr int height = 48;

// A picture as the compositor draws one: a filled rectangle (what the picture reaches) on
// transparent.
struct Picture {
    PixelRect reach;
    std::uint32_t colour;

    std::uint32_t at(int x, int y) const {
        const bool inside =
            x >= reach.x && x < reach.x + reach.width && y >= reach.y && y < reach.y + reach.height;
        return inside ? colour : 0;
    }
};

Picture frame(int k) {
    // Moves and changes size from frame to frame, so the pictures reach different places.
    return {{(k * 7) % 40, (k * 5) % 30, 8 + (k * 3) % 17, 6 + (k * 11) % 13},
            0xff000000u | std::uint32_t(k + 1)};
}

// What the compositor does with a canvas holding `previous`: within the rows where either
// picture reaches, it writes every pixel of the present picture across the hull of both (and
// nothing else); it announces a band a little wider than that, as it does.
std::vector<PixelRect> redrawnBands(const Picture& previous, const Picture& present) {
    const int top = std::min(previous.reach.y, present.reach.y);
    const int bottom =
        std::max(previous.reach.y + previous.reach.height, present.reach.y + present.reach.height);
    const int left = std::max(0, std::min(previous.reach.x, present.reach.x) - 3);
    const int right = std::min(width, std::max(previous.reach.x + previous.reach.width,
                                               present.reach.x + present.reach.width) +
                                          3);
    return {{left, top, right - left, bottom - top}};
}

void draw(Canvas canvas, const Picture& previous, const Picture& present) {
    for (int y = 0; y < height; ++y) {
        const auto rowOf = [y](const Picture& p) {
            return y >= p.reach.y && y < p.reach.y + p.reach.height;
        };
        if (!rowOf(previous) && !rowOf(present))
            continue;
        int left = width, right = 0;
        for (const Picture* p : {&previous, &present}) {
            if (rowOf(*p)) {
                left = std::min(left, p->reach.x);
                right = std::max(right, p->reach.x + p->reach.width);
            }
        }
        auto* row = reinterpret_cast<std::uint32_t*>(canvas.pixels + y * canvas.stride);
        for (int x = left; x < right; ++x)
            row[x] = present.at(x, y);
    }
}

testing::AssertionResult holds(Canvas canvas, const Picture& picture) {
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(canvas.pixels + y * canvas.stride);
        for (int x = 0; x < width; ++x) {
            if (row[x] != picture.at(x, y))
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                   << row[x] << ", not " << picture.at(x, y);
        }
    }
    return testing::AssertionSuccess();
}

struct Ring {
    std::vector<std::vector<std::uint8_t>> memory{3, std::vector<std::uint8_t>(width* height * 4)};
    PictureRing ring{width, height, {memory[0].data(), memory[1].data(), memory[2].data()}};
};

TEST(PictureRingTest, EachCanvasTakenInTurnEndsAtThePresentPicture) {
    Ring r;
    // The order a compositor that holds one or two buffers at a time hands them back in, the
    // newest taken again included.
    const std::vector<int> turns{0, 1, 0, 2, 1, 2, 2, 0, 1, 0, 2, 1, 1, 0, 2, 0, 1, 2, 0, 1};
    Picture previous{{0, 0, 0, 0}, 0};
    for (std::size_t k = 0; k < turns.size(); ++k) {
        const Picture present = frame(int(k));
        const auto bands = k == 0 ? std::vector<PixelRect>{{0, 0, width, height}}
                                  : redrawnBands(previous, present);
        const Canvas canvas = r.ring.prepare(turns[k], bands);
        draw(canvas, k == 0 ? Picture{{0, 0, width, height}, 0} : previous, present);
        r.ring.submitted(turns[k], bands);
        ASSERT_TRUE(holds(canvas, present)) << "frame " << k << " in canvas " << turns[k];
        previous = present;
    }
}

TEST(PictureRingTest, ACanvasPreparedWithNothingToRedrawHoldsTheNewestPicture) {
    Ring r;
    const Picture first = frame(1), second = frame(2);
    draw(r.ring.prepare(0, {{0, 0, width, height}}), Picture{{0, 0, width, height}, 0}, first);
    r.ring.submitted(0, {{0, 0, width, height}});
    const auto bands = redrawnBands(first, second);
    draw(r.ring.prepare(1, bands), first, second);
    r.ring.submitted(1, bands);
    // A new surface shows a whole buffer: the third one, never drawn, and the first, behind.
    EXPECT_TRUE(holds(r.ring.prepare(2, {}), second));
    EXPECT_TRUE(holds(r.ring.prepare(0, {}), second));
}

// Canvases start transparent: one taken for the first time is brought up to date only where
// pictures were drawn, and the rest of its memory (marked here) is never touched.
TEST(PictureRingTest, AFreshCanvasIsWrittenOnlyWherePicturesWereDrawn) {
    Ring r;
    const std::size_t mark = (std::size_t(height - 1) * width + width - 1) * 4;
    r.memory[2][mark] = 0xAB;
    Picture previous{{0, 0, 0, 0}, 0};
    for (int k = 0; k < 4; ++k) {
        const Picture present{{4 + k, 3, 10, 8}, 0xff000000u | std::uint32_t(k + 1)};
        const auto bands = redrawnBands(previous, present);
        draw(r.ring.prepare(k % 2, bands), previous, present);
        r.ring.submitted(k % 2, bands);
        previous = present;
    }
    const Canvas fresh = r.ring.prepare(2, {});
    EXPECT_EQ(fresh.pixels[mark], 0xAB);
    fresh.pixels[mark] = 0;
    EXPECT_TRUE(holds(fresh, previous));
}

}  // namespace
}  // namespace platform::linux_desktop::wayland
