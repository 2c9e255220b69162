/*
 * Tests the platform compositor, which draws a view's layer tree into a BGRA canvas. It covers
 * transforms, gravity, clipping, opacity and gradient masks, and what incremental window updates
 * write. It also compares the result with a per-pixel reference renderer, reads frames row by row,
 * and rejects trees it cannot draw. The tests use camera frames served through liveCamera sessions
 * and are read back with render, snapshot or updateWindow. Comparisons allow one level per channel
 * unless a case derives a wider tolerance. The last test checks that the AVX2 row kernels give
 * exactly the bytes of the portable ones.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "overlay/overlay_window.h"
#include "overlay/tavel_view.h"
#include "platform/compositor/compositor.h"
#include "platform/compositor/row_kernels.h"
#include "platform/headless/control.h"
#include "support/pixel_scene.h"
#include "support/reference_render.h"

namespace headless = platform::headless;
using platform::Rect;

namespace {

// Every pixel different: blue counts columns, green counts rows.
platform::VideoFrame codedFrame(int width, int height) {
    // Stride is width*4 bytes and pixels are appended row by row as blue, green, red, alpha; for
    // example (2, 1) is {50, 30, 100, 255}. Values stay distinct only while 10+20*x fits in a
    // byte, which holds for the 4- and 8-wide frames used here.
    platform::VideoFrame frame{width, height, width * 4, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            frame.pixels.insert(frame.pixels.end(),
                                {std::uint8_t(10 + 20 * x), std::uint8_t(10 + 20 * y), 100, 255});
        }
    }
    return frame;
}

class CompositorTest : public ::testing::Test {
protected:
    // headless::reset runs both before and after each test so headless state does not carry from
    // one test into the next.
    void SetUp() override { headless::reset(); }
    void TearDown() override { headless::reset(); }

    // A view of the given size whose backing layer holds `layer`.
    static std::shared_ptr<platform::View> viewHolding(std::shared_ptr<platform::Layer> layer,
                                                       double width, double height) {
        // The view asks for a backing layer, and the given layer becomes that layer's only
        // sublayer.
        auto view = std::make_shared<platform::View>(Rect{0, 0, width, height});
        view->setWantsLayer(true);
        view->layer()->addSublayer(std::move(layer));
        return view;
    }

    // Gravity defaults to resize, which stretches the frame to the layer's frame on both axes.
    static std::shared_ptr<platform::CaptureVideoPreviewLayer> previewOf(
        std::shared_ptr<platform::CaptureSession> session, Rect frame,
        platform::VideoGravity gravity = platform::VideoGravity::resize) {
        auto layer = std::make_shared<platform::CaptureVideoPreviewLayer>(std::move(session));
        layer->setFrame(frame);
        layer->setVideoGravity(gravity);
        return layer;
    }

    // Kept across the renders of a test, so tests can check that a compositor reused frame after
    // frame draws like a fresh one.
    platform::Compositor compositor_;
};

// Each canvas pixel either shows one camera pixel exactly or nothing.
using SourceOf = std::function<std::optional<std::pair<int, int>>(int x, int y)>;

// Walks every canvas pixel; where sourceOf gives no source the pixel must be all zeros,
// transparent.
void expectShows(const platform::VideoFrame& image, const platform::VideoFrame& camera,
                 const SourceOf& sourceOf) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const auto source = sourceOf(x, y);
            const Pixel expected =
                source ? pixelAt(camera, source->first, source->second) : Pixel{};
            EXPECT_PRED3(near, pixelAt(image, x, y), expected, 1) << "at " << x << ", " << y;
        }
    }
}

struct TransformCase {
    const char* name;
    platform::AffineTransform transform;
    SourceOf sourceOf;  // for a 4x4 layer at (1, 0) on an 8x4 canvas
};

class CompositorTransformTest : public CompositorTest,
                                public ::testing::WithParamInterface<TransformCase> {};

// The 4x4 layer covers canvas columns 1 to 4. Mirroring about its own centre keeps those columns
// but reverses them, while a translation of 2 moves the layer to columns 3 to 6.
TEST_P(CompositorTransformTest, TransformsTheLayerAboutItsOwnCentre) {
    const auto camera = codedFrame(4, 4);
    auto preview = previewOf(liveCamera(camera), {1, 0, 4, 4});
    preview->setAffineTransform(GetParam().transform);
    expectShows(render(compositor_, *viewHolding(preview, 8, 4), 8, 4), camera,
                GetParam().sourceOf);
}

// Maps a canvas column to a camera column for a 4-wide layer whose left edge is at `left`; columns
// outside [left, left+4) show nothing.
std::optional<std::pair<int, int>> within(int x, int y, int left) {
    if (x < left || x >= left + 4)
        return std::nullopt;
    return std::pair{x - left, y};
}

INSTANTIATE_TEST_SUITE_P(
    Transforms, CompositorTransformTest,
    ::testing::Values(
        TransformCase{"Identity", {1, 0, 0, 1, 0, 0}, [](int x, int y) { return within(x, y, 1); }},
        TransformCase{"Mirror",
                      {-1, 0, 0, 1, 0, 0},
                      [](int x, int y) -> std::optional<std::pair<int, int>> {
                          // Canvas column 1 shows camera column 3 and column 4 shows camera column
                          // 0: the mirror turns about the layer's centre, not the canvas origin.
                          if (auto s = within(x, y, 1))
                              return std::pair{3 - s->first, y};
                          return std::nullopt;
                      }},
        TransformCase{"Move", {1, 0, 0, 1, 2, 0}, [](int x, int y) { return within(x, y, 3); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected colour is given as blue and green only; red is always 100 and alpha 255 in
// codedFrame.
struct GravityCase {
    const char* name;
    platform::VideoGravity gravity;
    // Expected blue and green of each pixel of a 4x4 layer showing an 8x4 coded frame; absent
    // where nothing shows.
    std::function<std::optional<std::pair<int, int>>(int x, int y)> blueGreen;
};

class CompositorGravityTest : public CompositorTest,
                              public ::testing::WithParamInterface<GravityCase> {};

TEST_P(CompositorGravityTest, PlacesTheFrameByItsGravity) {
    // An 8x4 frame in a 4x4 layer: twice as wide as the layer, the same height.
    auto preview = previewOf(liveCamera(codedFrame(8, 4)), {0, 0, 4, 4}, GetParam().gravity);
    const auto image = render(compositor_, *viewHolding(preview, 4, 4), 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const auto bg = GetParam().blueGreen(x, y);
            const Pixel expected = bg ? Pixel{bg->first, bg->second, 100, 255} : Pixel{};
            EXPECT_PRED3(near, pixelAt(image, x, y), expected, 1) << "at " << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gravities, CompositorGravityTest,
    ::testing::Values(
        // Same height: the middle four columns, the outer ones cropped.
        GravityCase{"AspectFillCrops", platform::VideoGravity::resizeAspectFill,
                    [](int x, int y) {
                        // Aspect fill scales by 4/4 = 1, so the 8 columns are cropped to the
                        // middle four, 2 to 5: blue = 10 + 20*(x+2) = 50 + 20x.
                        return std::optional{std::pair{50 + 20 * x, 10 + 20 * y}};
                    }},
        // Half size, rows 1 and 2: each pixel mixes two columns and two rows.
        GravityCase{"AspectFitsWithBars", platform::VideoGravity::resizeAspect,
                    [](int x, int y) -> std::optional<std::pair<int, int>> {
                        // Aspect fit scales by 4/8 = 0.5, so the picture is 4x2 and centred on
                        // rows 1 and 2, with rows 0 and 3 empty.
                        if (y == 0 || y == 3)
                            return std::nullopt;
                        // Each pixel averages two source columns and two rows: blue =
                        // ((10+40x)+(30+40x))/2 = 20+40x; row 1 mixes greens 10 and 30 into 20,
                        // and row 2 mixes 50 and 70 into 60.
                        return std::pair{20 + 40 * x, y == 1 ? 20 : 60};
                    }},
        GravityCase{"ResizeStretches", platform::VideoGravity::resize,
                    [](int x, int y) {
                        // Resize halves only the width: blue averages column pairs as in aspect
                        // fit, and green keeps each row's 10+20y.
                        return std::optional{std::pair{20 + 40 * x, 10 + 20 * y}};
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

class CompositorClipTest : public CompositorTest, public ::testing::WithParamInterface<bool> {};

// The holder is 2 wide and the camera layer under it 4 wide; only with masksToBounds are columns 2
// and 3 left empty.
TEST_P(CompositorClipTest, MasksToBoundsClipsSublayers) {
    const bool clips = GetParam();
    const auto camera = codedFrame(4, 4);
    auto holder = std::make_shared<platform::Layer>();
    holder->setFrame({0, 0, 2, 4});
    holder->setMasksToBounds(clips);
    holder->addSublayer(previewOf(liveCamera(camera), {0, 0, 4, 4}));
    expectShows(render(compositor_, *viewHolding(holder, 4, 4), 4, 4), camera,
                [clips](int x, int y) -> std::optional<std::pair<int, int>> {
                    if (clips && x >= 2)
                        return std::nullopt;
                    return std::pair{x, y};
                });
}

INSTANTIATE_TEST_SUITE_P(Clipping, CompositorClipTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Clips" : "DoesNotClip");
});

TEST_F(CompositorTest, OpacityMultipliesDownTheTree) {
    auto holder = std::make_shared<platform::Layer>();
    holder->setFrame({0, 0, 4, 4});
    holder->setOpacity(0.5f);
    auto preview = previewOf(liveCamera(solidFrame(4, 4, 200)), {0, 0, 4, 4});
    preview->setOpacity(0.5f);
    holder->addSublayer(preview);
    const auto image = render(compositor_, *viewHolding(holder, 4, 4), 4, 4);
    // Opacities multiply: 0.5*0.5 = 0.25. The output is premultiplied, so grey 200 gives 50 per
    // colour channel and alpha 255*0.25 ≈ 64.
    EXPECT_PRED3(near, pixelAt(image, 1, 2), (Pixel{50, 50, 50, 64}), 1);
}

// A white camera layer under a gradient mask whose alpha runs from 0 to 1: each pixel shows the
// mask's alpha.
std::shared_ptr<platform::View> maskedWhiteCamera(std::shared_ptr<platform::GradientLayer> mask,
                                                  int width, int height) {
    // The mask covers the whole layer, and its colours run from transparent white to opaque white.
    mask->setFrame({0, 0, double(width), double(height)});
    mask->setColors({{1, 1, 1, 0}, {1, 1, 1, 1}});
    auto preview = std::make_shared<platform::CaptureVideoPreviewLayer>(
        liveCamera(solidFrame(width, height, 255)));
    preview->setFrame({0, 0, double(width), double(height)});
    preview->setMask(std::move(mask));
    auto view = std::make_shared<platform::View>(Rect{0, 0, double(width), double(height)});
    view->setWantsLayer(true);
    view->layer()->addSublayer(std::move(preview));
    return view;
}

// alphas holds the expected alpha of each of the four pixels in a 4x1 canvas.
struct AxialCase {
    const char* name;
    std::vector<double> locations;
    int alphas[4];
};

class CompositorAxialMaskTest : public CompositorTest,
                                public ::testing::WithParamInterface<AxialCase> {};

TEST_P(CompositorAxialMaskTest, AxialMaskFollowsItsStops) {
    auto gradient = std::make_shared<platform::GradientLayer>();
    // Start and end points in unit coordinates: the gradient runs left to right along the middle
    // row.
    gradient->setStartPoint({0, 0.5});
    gradient->setEndPoint({1, 0.5});
    gradient->setLocations(GetParam().locations);
    const auto image = render(compositor_, *maskedWhiteCamera(gradient, 4, 1), 4, 1);
    for (int x = 0; x < 4; ++x) {
        const int a = GetParam().alphas[x];
        EXPECT_PRED3(near, pixelAt(image, x, 0), (Pixel{a, a, a, a}), 1) << "at " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, CompositorAxialMaskTest,
    ::testing::Values(AxialCase{"SpreadEvenly", {}, {32, 96, 159, 223}},
                      // Before the first stop the first alpha holds, after the last the last.
                      AxialCase{"HeldBeyondTheStops", {0.5, 0.75}, {0, 0, 128, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

// A 9x7 mask with radii of half its width and a quarter of its height: 4.5 and 1.75 pixels.
TEST_F(CompositorTest, RadialMaskHasARadiusAlongEachAxis) {
    auto gradient = std::make_shared<platform::GradientLayer>();
    gradient->setType(platform::GradientType::radial);
    gradient->setStartPoint({0.5, 0.5});
    gradient->setEndPoint({1.0, 0.75});
    const auto image = render(compositor_, *maskedWhiteCamera(gradient, 9, 7), 9, 7);
    struct Expected {
        int x, y, alpha;
    };
    // The centre is (4.5, 3.5). (6,3) is 2/4.5 = 0.444 out, giving 113; (8,3) is 4/4.5 = 0.889,
    // giving 227; (4,4) is 1/1.75 = 0.571, giving 146. (4,6) and the corner lie beyond the radius
    // and keep the last stop's 255.
    for (const Expected& e : {Expected{4, 3, 0}, Expected{6, 3, 113}, Expected{8, 3, 227},
                              Expected{4, 4, 146}, Expected{4, 6, 255}, Expected{0, 0, 255}}) {
        const int a = e.alpha;
        EXPECT_PRED3(near, pixelAt(image, e.x, e.y), (Pixel{a, a, a, a}), 1)
            << "at " << e.x << ", " << e.y;
    }
}

TEST_F(CompositorTest, StoppedCameraShowsNothing) {
    auto session = liveCamera(solidFrame(4, 4, 200));
    auto view = viewHolding(previewOf(session, {0, 0, 4, 4}), 4, 4);
    session->stopRunning();
    // Once the session stops, the camera layer draws nothing at all, not its last frame.
    for (std::uint8_t byte : render(compositor_, *view, 4, 4).pixels)
        ASSERT_EQ(byte, 0);
}

// A canvas is reused frame after frame: whatever it held must not show through.
TEST_F(CompositorTest, EveryPixelOfAReusedCanvasIsRedrawn) {
    auto tavel = std::make_shared<TavelView>(liveCamera(headless::asymmetricTestFrame()));
    tavel->setFrame({0, 0, 48, 48});
    // Low opacity keeps partial coverage everywhere, so leftover bytes would show if any pixel
    // were skipped.
    tavel->previewLayer()->setOpacity(0.12f);
    // Aspect fit adds empty bars, the other region a skipped pixel could leave stale.
    auto bars = viewHolding(previewOf(tavel->previewLayer()->session(), {0, 0, 48, 48},
                                      platform::VideoGravity::resizeAspect),
                            48, 48);
    for (const auto* view : {static_cast<platform::View*>(tavel.get()), bars.get()}) {
        const auto clean = render(compositor_, *view, 48, 48);
        // 0xAB marks every byte, so any pixel the compositor does not write keeps it and the
        // comparison fails.
        std::vector<std::uint8_t> stale(clean.pixels.size(), 0xAB);
        // The canvas is given as data, width, height and stride in bytes.
        compositor_.renderView(*view, {stale.data(), 48, 48, 48 * 4});
        EXPECT_EQ(stale, clean.pixels);
    }
}

// The kept coverage must follow the view's size, the opacity and the vignette.
TEST_F(CompositorTest, AKeptCompositorDrawsLikeAFreshOne) {
    auto view = std::make_shared<TavelView>(liveCamera(headless::asymmetricTestFrame()));
    // The TavelView's preview layer is masked by a gradient, its vignette; its first colour's
    // alpha is changed per step.
    auto vignette =
        std::dynamic_pointer_cast<platform::GradientLayer>(view->previewLayer()->mask());
    struct Step {
        double width, height;
        float opacity;
        double centreAlpha;
    };
    // The last step returns to the first size and opacity, so state kept from the earlier steps
    // must not leak into it.
    for (const Step& step :
         {Step{64, 48, 0.12f, 1.0}, Step{32, 24, 0.12f, 1.0}, Step{32, 24, 0.5f, 1.0},
          Step{32, 24, 0.5f, 0.3}, Step{64, 48, 0.12f, 1.0}}) {
        view->setFrame({0, 0, step.width, step.height});
        view->previewLayer()->setOpacity(step.opacity);
        auto colors = vignette->colors();
        colors[0].alpha = step.centreAlpha;
        vignette->setColors(colors);
        // A new compositor per step is the reference that the kept compositor_ must match byte for
        // byte.
        platform::Compositor fresh;
        const int w = int(step.width), h = int(step.height);
        EXPECT_EQ(render(compositor_, *view, w, h).pixels, render(fresh, *view, w, h).pixels)
            << step.width << "x" << step.height << " at " << step.opacity;
    }
}

// A display server stretches a small canvas back over the window: drawn scaled, the window's
// picture is the one it has at the canvas's size (the vignette and the crop follow the bounds).
TEST_F(CompositorTest, AWindowDrawnScaledShowsItsPictureAtTheCanvasSize) {
    auto view = std::make_shared<TavelView>(liveCamera(headless::asymmetricTestFrame()));
    view->previewLayer()->setOpacity(0.5f);
    struct Case {
        double width, height;  // the window's, in points
        int canvasWidth, canvasHeight;
    };
    // A 192x108 window onto a 64x36 canvas draws at scale 1/3; the 96x54 case draws at scale 1.
    for (const Case& c : {Case{192, 108, 64, 36}, Case{144, 81, 96, 54}, Case{96, 54, 96, 54}}) {
        const auto large = makeOverlayWindow({0, 0, c.width, c.height}, view);
        const int w = c.canvasWidth, h = c.canvasHeight;
        std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4, 0xAB);
        platform::Compositor scaled;
        // The scale is canvas pixels per window point on each axis, for example 64/192 and 36/108.
        scaled.updateWindow(*large, w, h,
                            [&](const auto&) {
                                return platform::Canvas{pixels.data(), w, h, w * 4};
                            },
                            {w / c.width, h / c.height});
        const platform::VideoFrame drawn{w, h, w * 4, pixels};
        const auto small = makeOverlayWindow({0, 0, double(w), double(h)}, view);
        platform::Compositor fresh;
        // Expected: a fresh snapshot of a window that really is the canvas's size.
        const auto expected = fresh.snapshot(*small);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                ASSERT_PRED3(near, pixelAt(drawn, x, y), pixelAt(expected, x, y), 1)
                    << c.width << "x" << c.height << " at " << x << ", " << y;
        }
    }
}

// Aspect fill crops the frame: of a 64x48 frame, 64x36 pixels show on a 16:9 window, whatever
// its size, and the mirror changes nothing.
TEST_F(CompositorTest, TheFramePixelsPerPointAreThoseTheWindowShows) {
    // The 64x48 frame under aspect fill on a 16:9 window keeps its full 64 columns and crops its
    // 48 rows to 36.
    auto session = liveCamera(headless::asymmetricTestFrame(64, 48));
    auto view = std::make_shared<TavelView>(session);
    view->previewLayer()->setOpacity(0.12f);
    for (const double width : {192.0, 640.0, 32.0}) {
        const auto window = makeOverlayWindow({0, 0, width, width * 9 / 16}, view);
        const auto density = compositor_.framePixelsPerPoint(*window);
        ASSERT_TRUE(density) << width;
        // All 64 frame columns span the window's width, so density = 64/width; 192 points give 1/3
        // pixel per point.
        EXPECT_DOUBLE_EQ(*density, 64 / width) << width;
    }
    session->stopRunning();
    // A stopped camera has no frame, so there is no density.
    EXPECT_FALSE(compositor_.framePixelsPerPoint(*makeOverlayWindow({0, 0, 192, 108}, view)));
}

// What a window update may change of the picture before it, step after step.
struct UpdateStep {
    const char* name;
    std::function<void(platform::Window&, TavelView&)> change;
};

// An updated canvas ends up exactly like a freshly drawn one, whether or not the caller clears
// the announced rectangles first, and nothing outside them changes.
TEST_F(CompositorTest, AnUpdatedWindowLooksLikeAFreshlyDrawnOne) {
    // Two compositors follow the steps: kept draws onto a canvas it never clears, and clearing
    // draws after the caller zeros each announced rectangle. Both must end up equal to a fresh
    // snapshot after every step.
    auto session = liveCamera(headless::asymmetricTestFrame());
    auto view = std::make_shared<TavelView>(session);
    view->previewLayer()->setOpacity(0.12f);
    const auto shared = makeOverlayWindow({0, 0, 64, 48}, view);
    platform::Window& window = *shared;
    const std::vector<UpdateStep> steps{
        {"first picture", [](auto&, auto&) {}},
        {"same picture", [](auto&, auto&) {}},
        {"new frame", [](auto&, auto&) { headless::setCameraFrame(solidFrame(64, 48, 90)); }},
        {"more opaque", [](auto&, auto& v) { v.previewLayer()->setOpacity(0.6f); }},
        {"narrower frame",
         [](auto&, auto& v) {
             headless::setCameraFrame(headless::asymmetricTestFrame(24, 48));
             v.previewLayer()->setVideoGravity(platform::VideoGravity::resizeAspect);
         }},
        {"wider frame", [](auto&, auto&) { headless::setCameraFrame(solidFrame(64, 20, 200)); }},
        {"hidden", [](auto&, auto& v) { v.previewLayer()->setOpacity(0); }},
        {"shown again", [](auto&, auto& v) { v.previewLayer()->setOpacity(0.3f); }},
        {"camera stopped", [&](auto&, auto&) { session->stopRunning(); }},
        {"camera running", [&](auto&, auto&) { session->startRunning(); }},
        {"larger window",
         [](auto& w, auto&) {
             // false is passed as setFrame's second argument.
             w.setFrame({0, 0, 80, 60}, false);
         }},
    };
    platform::Compositor kept, clearing;
    std::vector<std::uint8_t> cleared, untouched;
    for (const UpdateStep& step : steps) {
        step.change(window, *view);
        // Lets pending headless work run so the change is in effect before drawing.
        headless::runUntilIdle();
        const auto fresh = compositor_.snapshot(window);
        const int w = fresh.width, h = fresh.height;
        // The buffers persist across steps, so each update starts from the previous step's
        // picture; resize fills only the added bytes with 0xAB when the window grows.
        cleared.resize(fresh.pixels.size(), 0xAB);
        untouched.resize(fresh.pixels.size(), 0xAB);
        // The canvas as it was before this update, used to prove that nothing outside the
        // announced rectangles changed.
        const auto before = untouched;
        std::vector<platform::PixelRect> announced;
        // The callback gets the rectangles about to change before the canvas is handed over;
        // updateWindow must then return exactly those.
        const auto drawn = kept.updateWindow(window, w, h, [&](const auto& changing) {
            announced = changing;
            return platform::Canvas{untouched.data(), w, h, w * 4};
        });
        EXPECT_EQ(drawn, announced) << step.name;
        EXPECT_EQ(untouched, fresh.pixels) << step.name;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // A pixel lies in a rectangle when x is in [r.x, r.x+width) and y is in [r.y,
                // r.y+height).
                const bool inside = std::any_of(drawn.begin(), drawn.end(), [&](const auto& r) {
                    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                });
                // Byte offset of pixel (x, y) in a tightly packed canvas: for w = 64, pixel (2, 1)
                // starts at 256 + 8 = 264.
                const std::size_t at = std::size_t(y) * w * 4 + std::size_t(x) * 4;
                if (!inside) {
                    ASSERT_TRUE(std::equal(&before[at], &before[at] + 4, &untouched[at]))
                        << step.name << ": changed outside the rectangles at " << x << ", " << y;
                }
            }
        }
        // Zeroes exactly the announced rectangles, row by row, before returning the canvas, as a
        // caller that clears its damaged regions would.
        clearing.updateWindow(window, w, h, [&](const auto& changing) {
            for (const platform::PixelRect& r : changing) {
                for (int y = r.y; y < r.y + r.height; ++y)
                    std::fill_n(&cleared[std::size_t(y) * w * 4 + std::size_t(r.x) * 4],
                                std::size_t(r.width) * 4, 0);
            }
            return platform::Canvas{cleared.data(), w, h, w * 4};
        });
        EXPECT_EQ(cleared, fresh.pixels) << step.name << ", cleared first";
    }
}

// Frame after frame, what stays transparent outside the vignette is left alone.
TEST_F(CompositorTest, UpdatesLeaveTheCornersOutsideTheVignetteAlone) {
    auto view = std::make_shared<TavelView>(liveCamera(headless::asymmetricTestFrame()));
    view->previewLayer()->setOpacity(0.12f);
    const auto window = makeOverlayWindow({0, 0, 96, 64}, view);
    std::vector<std::uint8_t> pixels(96 * 64 * 4);
    auto update = [&] {
        return compositor_.updateWindow(*window, 96, 64, [&](const auto&) {
            return platform::Canvas{pixels.data(), 96, 64, 96 * 4};
        });
    };
    // The first update draws the whole picture; only the second, with nothing changed, is
    // measured.
    update();
    int area = 0;
    for (const platform::PixelRect& r : update()) {
        area += r.width * r.height;
        for (auto [x, y] : {std::pair{0, 0}, {95, 0}, {0, 63}, {95, 63}})
            EXPECT_FALSE(x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
    }
    // The rectangles cover less than 96*64*3/4 = 4608 pixels, so the update does not amount to
    // redrawing the whole canvas.
    EXPECT_LT(area, 96 * 64 * 3 / 4);
}

// Smooth and asymmetric: red climbs to the right, green downwards, blue ripples.
platform::VideoFrame smoothFrame(int width, int height) {
    // Bytes are blue, green, red, alpha: blue ripples between 28 and 228, green climbs with y and
    // red with x, each reaching at most 200.
    platform::VideoFrame frame{width, height, width * 4, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double ripple = std::sin(x / 5.0) * std::cos(y / 7.0);
            frame.pixels.insert(frame.pixels.end(),
                                {std::uint8_t(128 + 100 * ripple), std::uint8_t(y * 200 / height),
                                 std::uint8_t(x * 200 / width), 255});
        }
    }
    return frame;
}

// The largest difference of a channel between two neighbouring pixels.
int steepest(const platform::VideoFrame& frame) {
    // Checks only the right and lower neighbours, which together cover every adjacent pair once.
    int steepest = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            for (auto [nx, ny] : {std::pair{x + 1, y}, {x, y + 1}}) {
                if (nx < frame.width && ny < frame.height) {
                    const Pixel a = pixelAt(frame, x, y), b = pixelAt(frame, nx, ny);
                    steepest =
                        std::max({steepest, std::abs(a.blue - b.blue), std::abs(a.green - b.green),
                                  std::abs(a.red - b.red), std::abs(a.alpha - b.alpha)});
                }
            }
        }
    }
    return steepest;
}

// One tree to draw both ways: a camera frame, the view's size, and a change applied to the
// TavelView and its vignette.
struct ReferenceCase {
    const char* name;
    platform::VideoFrame camera;
    int viewWidth, viewHeight;
    // Changes the overlay's tree, within what the compositor draws.
    std::function<void(TavelView&, platform::GradientLayer& vignette)> change;
};

// gtest prints parameters with PrintTo, so a failure names the case instead of dumping the frame's
// bytes.
void PrintTo(const ReferenceCase& c, std::ostream* out) {
    *out << c.name;
}

class CompositorReferenceTest : public CompositorTest,
                                public ::testing::WithParamInterface<ReferenceCase> {};

// The compositor's picture against the plain per-pixel one. The row kernels sample with weights
// in 64ths, off by at most 1/128 of a pixel along each axis, which costs up to 1/128 of the
// steepest step between neighbouring frame pixels per axis; with the rounding of the blended row,
// of the coverage and of the result (half a level each, where the frame is not flat) and the
// reference's own rounding, a channel stays within 2 + steepest / 64 of the reference; on a flat
// frame only the two roundings of the coverage remain: within 1.
TEST_P(CompositorReferenceTest, DrawsLikeThePixelByPixelReference) {
    const ReferenceCase& c = GetParam();
    auto view = std::make_shared<TavelView>(liveCamera(c.camera));
    view->setFrame({0, 0, double(c.viewWidth), double(c.viewHeight)});
    view->previewLayer()->setOpacity(1);
    auto vignette =
        std::dynamic_pointer_cast<platform::GradientLayer>(view->previewLayer()->mask());
    c.change(*view, *vignette);
    const int steep = steepest(c.camera);
    // A flat frame allows 1; otherwise 2 plus steepest/64 rounded up, so a steepest step of 100
    // allows 2 + 2 = 4.
    const int tolerance = steep == 0 ? 1 : 2 + (steep + 63) / 64;
    const auto fast = render(compositor_, *view, c.viewWidth, c.viewHeight);
    const auto expected = referenceRender(*view, c.viewWidth, c.viewHeight);
    int wrong = 0, shown = 0;
    std::ostringstream firstWrong;
    for (int y = 0; y < c.viewHeight; ++y) {
        for (int x = 0; x < c.viewWidth; ++x) {
            // Counts pixels the reference leaves non-transparent, for the check that the case
            // shows enough.
            shown += pixelAt(expected, x, y).alpha > 0;
            // wrong++ == 0 is true only on the first mismatch, so only that one is written out.
            if (!near(pixelAt(fast, x, y), pixelAt(expected, x, y), tolerance) && wrong++ == 0)
                firstWrong << "at " << x << ", " << y << ": " << pixelAt(fast, x, y) << " vs "
                           << pixelAt(expected, x, y);
        }
    }
    EXPECT_EQ(wrong, 0) << firstWrong.str() << " (tolerance " << tolerance << ")";
    // At least an eighth of the view must show something, or agreement on empty pixels would prove
    // little.
    EXPECT_GT(shown, c.viewWidth * c.viewHeight / 8) << "the case shows too little to compare";
}

// Leaves the tree as TavelView builds it.
void keep(TavelView&, platform::GradientLayer&) {}

// Covers enlarging, shrinking, both gravities other than the default, a mirroring transform, moved
// and reshaped vignettes, an axial mask and a full-screen size. The same list also feeds the
// row-source test.
std::vector<ReferenceCase> referenceTrees() {
    return {
        ReferenceCase{"Enlarged", smoothFrame(64, 48), 96, 72, keep},
        ReferenceCase{"EnlargedThreeTimesAndCropped", smoothFrame(40, 30), 96, 120, keep},
        ReferenceCase{"Shrunk", smoothFrame(128, 96), 48, 36, keep},
        ReferenceCase{"SharpEdgesFaded", headless::asymmetricTestFrame(64, 48), 80, 60,
                      [](TavelView& v, auto&) { v.previewLayer()->setOpacity(0.12f); }},
        ReferenceCase{"AspectFitWithBars", smoothFrame(64, 48), 60, 80,
                      [](TavelView& v, auto&) {
                          v.previewLayer()->setVideoGravity(platform::VideoGravity::resizeAspect);
                      }},
        ReferenceCase{"Stretched", smoothFrame(64, 48), 90, 40,
                      [](TavelView& v, auto&) {
                          v.previewLayer()->setVideoGravity(platform::VideoGravity::resize);
                      }},
        ReferenceCase{"ScaledAndMovedPastTheClip", smoothFrame(64, 48), 96, 72,
                      [](TavelView& v, auto&) {
                          // -1.5 mirrors and stretches the width, 0.75 shrinks the height, and
                          // (10, -5) shifts the layer.
                          v.previewLayer()->setAffineTransform({-1.5, 0, 0, 0.75, 10, -5});
                      }},
        ReferenceCase{"OffCentreEllipseAtPartOpacity", smoothFrame(64, 48), 96, 72,
                      [](TavelView& v, auto& vignette) {
                          vignette.setStartPoint({0.4, 0.6});
                          vignette.setEndPoint({1.0, 0.95});
                          v.previewLayer()->setOpacity(0.4f);
                      }},
        ReferenceCase{"AxialMask", smoothFrame(64, 48), 96, 72,
                      [](TavelView&, auto& vignette) {
                          vignette.setType(platform::GradientType::axial);
                          vignette.setStartPoint({0.9, 0.1});
                          vignette.setEndPoint({0.2, 0.8});
                          vignette.setLocations({0, 0.5, 1});
                          vignette.setColors({{1, 1, 1, 0.2}, {1, 1, 1, 1}, {1, 1, 1, 0}});
                      }},
        ReferenceCase{"SmallerStretchedMaskAtHalfOpacity", smoothFrame(64, 48), 96, 72,
                      [](TavelView&, auto& vignette) {
                          vignette.setFrame({10, 5, 60, 30});
                          // Mirrors the mask horizontally and doubles its height inside the
                          // smaller 60x30 frame.
                          vignette.setAffineTransform(platform::affineTransformMakeScale(-1, 2));
                          vignette.setOpacity(0.5f);
                      }},
        ReferenceCase{"FullScreenMask", solidFrame(1280, 720, 255), 1920, 1080, keep}};
}

INSTANTIATE_TEST_SUITE_P(Trees, CompositorReferenceTest, ::testing::ValuesIn(referenceTrees()),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame whose rows are handed out only over the columns asked for, as a camera frame kept in
// its own format converts them; the rest of the reader's row keeps whatever it held before.
class SpanRows final : public platform::FrameRows {
public:
    // Holds its own copy of the frame, so the reader does not depend on the caller's.
    explicit SpanRows(platform::VideoFrame frame) : frame_(std::move(frame)) {}
    // Copies only columns x0 to x1 into the same positions of bgra; bytes outside the span keep
    // what the caller left there.
    void read(int y, int x0, int x1, std::uint8_t* bgra) const override {
        // Row y starts stride bytes per row into the pixel buffer.
        const auto row = frame_.pixels.begin() + std::ptrdiff_t(y) * frame_.stride;
        std::copy(row + 4 * x0, row + 4 * x1, bgra + 4 * x0);
    }

private:
    platform::VideoFrame frame_;
};

platform::VideoFrame readRowByRow(const platform::VideoFrame& frame) {
    // An empty pixel buffer with rows set, so the compositor can only read the frame through the
    // row reader.
    platform::VideoFrame rows{frame.width, frame.height, frame.stride, {}};
    rows.rows = std::make_shared<SpanRows>(frame);
    return rows;
}

class CompositorRowSourceTest : public CompositorTest,
                                public ::testing::WithParamInterface<ReferenceCase> {};

// Converting only the rows and columns a draw reads gives the same picture as a whole frame.
TEST_P(CompositorRowSourceTest, DrawsAFrameReadRowByRowLikeTheWholeFrame) {
    const ReferenceCase& c = GetParam();
    auto drawn = [&](const platform::VideoFrame& camera) {
        // Reset before each draw so both renders start from the same headless state.
        headless::reset();
        auto view = std::make_shared<TavelView>(liveCamera(camera));
        view->setFrame({0, 0, double(c.viewWidth), double(c.viewHeight)});
        view->previewLayer()->setOpacity(1);
        c.change(*view,
                 *std::dynamic_pointer_cast<platform::GradientLayer>(view->previewLayer()->mask()));
        return render(compositor_, *view, c.viewWidth, c.viewHeight).pixels;
    };
    // The row-read frame and the whole frame must give identical bytes, not merely bytes within a
    // tolerance.
    EXPECT_EQ(drawn(readRowByRow(c.camera)), drawn(c.camera));
}

INSTANTIATE_TEST_SUITE_P(Trees, CompositorRowSourceTest, ::testing::ValuesIn(referenceTrees()),
                         [](const auto& info) { return std::string(info.param.name); });

struct RejectionCase {
    const char* name;
    std::function<void(platform::Window&, TavelView&)> change;
    // A piece of text the rejection's message must contain.
    const char* says;
};

class CompositorRejectionTest : public CompositorTest,
                                public ::testing::WithParamInterface<RejectionCase> {};

// White that fades from opaque to transparent, with the gradient's default points and stops.
std::shared_ptr<platform::GradientLayer> fade() {
    auto gradient = std::make_shared<platform::GradientLayer>();
    gradient->setColors({{1, 1, 1, 1}, {1, 1, 1, 0}});
    return gradient;
}

// A new canvas known to be transparent is written only where the picture reaches: the corners
// (marked here) are never touched, and the rest is the picture.
TEST_F(CompositorTest, ACanvasStartedClearIsWrittenOnlyWhereThePictureReaches) {
    auto view = std::make_shared<TavelView>(liveCamera(headless::asymmetricTestFrame()));
    view->previewLayer()->setOpacity(0.12f);
    const auto window = makeOverlayWindow({0, 0, 96, 64}, view);
    // startOnClearCanvas promises a zeroed canvas, so the buffer is zeroed to match.
    std::vector<std::uint8_t> pixels(96 * 64 * 4, 0);
    const std::pair<int, int> corners[] = {{0, 0}, {95, 0}, {0, 63}, {95, 63}};
    const auto at = [](int x, int y) { return std::size_t(y) * 96 * 4 + std::size_t(x) * 4; };
    // Only the first byte of each corner pixel is marked, which is enough to show whether the
    // compositor wrote there.
    for (auto [x, y] : corners)
        pixels[at(x, y)] = 0xAB;
    // Tells the compositor the next canvas at this size starts out transparent, letting it skip
    // pixels the picture does not reach.
    compositor_.startOnClearCanvas(96, 64);
    compositor_.updateWindow(*window, 96, 64, [&](const auto&) {
        return platform::Canvas{pixels.data(), 96, 64, 96 * 4};
    });
    auto expected = compositor_.snapshot(*window).pixels;
    for (auto [x, y] : corners) {
        EXPECT_EQ(pixels[at(x, y)], 0xAB) << x << ", " << y;
        // The marks go into the expected picture too, so everything else must equal the snapshot
        // exactly.
        expected[at(x, y)] = 0xAB;
    }
    EXPECT_EQ(pixels, expected);
}

// A tree beyond the compositor is refused, hidden or not, before a pixel is drawn.
TEST_P(CompositorRejectionTest, RefusesATreeItCannotDraw) {
    auto view = std::make_shared<TavelView>(liveCamera(smoothFrame(64, 48)));
    const auto window = makeOverlayWindow({0, 0, 64, 48}, view);
    GetParam().change(*window, *view);
    std::vector<std::uint8_t> pixels(64 * 48 * 4, 0xAB);
    const auto untouched = pixels;
    bool began = false;
    try {
        // Must throw before calling the callback, so the canvas is never requested.
        compositor_.updateWindow(*window, 64, 48, [&](const auto&) {
            began = true;
            return platform::Canvas{pixels.data(), 64, 48, 64 * 4};
        });
        // Reached only when updateWindow returns instead of throwing.
        ADD_FAILURE() << "drawn";
    } catch (const platform::UnsupportedLayerTree& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(GetParam().says));
    }
    EXPECT_FALSE(began);
    EXPECT_EQ(pixels, untouched);
    // snapshot must refuse the same tree.
    EXPECT_THROW(compositor_.snapshot(*window), platform::UnsupportedLayerTree);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, CompositorRejectionTest,
    ::testing::Values(
        RejectionCase{"TurnedCamera",
                      [](auto&, TavelView& v) {
                          // Swaps the axes, a quarter turn.
                          v.previewLayer()->setAffineTransform({0, 1, -1, 0, 0, 0});
                      },
                      "turned or sheared"},
        RejectionCase{"ShearedMask",
                      [](auto&, TavelView& v) {
                          // The 0.5 entry shears x by y.
                          v.previewLayer()->mask()->setAffineTransform({1, 0, 0.5, 1, 0, 0});
                      },
                      "turned or sheared"},
        RejectionCase{"GradientAsContent",
                      [](auto&, TavelView& v) { v.layer()->addSublayer(fade()); },
                      "gradients only as masks"},
        RejectionCase{"CameraAsMask",
                      [](auto&, TavelView& v) {
                          v.previewLayer()->setMask(
                              std::make_shared<platform::CaptureVideoPreviewLayer>(
                                  v.previewLayer()->session()));
                      },
                      "not a gradient"},
        RejectionCase{"TwoCameras",
                      [](auto&, TavelView& v) {
                          v.layer()->addSublayer(
                              std::make_shared<platform::CaptureVideoPreviewLayer>(
                                  v.previewLayer()->session()));
                      },
                      "more than one camera layer"},
        RejectionCase{"TwoMasks", [](auto&, TavelView& v) { v.layer()->setMask(fade()); },
                      "more than one mask"},
        RejectionCase{"WindowBackground",
                      [](platform::Window& w, auto&) {
                          w.setBackgroundColor({1, 0, 0, 1});
                      },
                      "background"}),
    [](const auto& info) { return std::string(info.param.name); });

// Random rows through maps that enlarge, keep, mirror and shrink, over spans starting and ending
// anywhere: the vector kernels must give the portable kernels' bytes exactly.
TEST(RowKernelsTest, VectorKernelsMatchThePortableOnes) {
    // Null when the processor lacks the instructions; the test is then skipped rather than failed.
    const auto* vector = platform::compositing::avx2RowKernels();
    if (!vector)
        GTEST_SKIP() << "this processor has no vector kernels";
    const auto& portable = platform::compositing::portableRowKernels();
    // A fixed seed makes every run use the same rows, taps and opacities, so a failure can be
    // repeated.
    std::mt19937 random(7);
    auto bytes = [&](std::size_t n) {
        std::vector<std::uint8_t> v(n);
        for (auto& b : v)
            b = std::uint8_t(random());
        return v;
    };
    constexpr int sourceWidth = 100, canvasWidth = 150;
    const auto row0 = bytes(4 * sourceWidth), row1 = bytes(4 * sourceWidth);
    const auto blended = bytes(4 * (sourceWidth + 16));
    const auto factors = bytes(canvasWidth);
    // Weights are in 64ths, 0 to 63: both ends and the middle, over a span from 3 to 97 that
    // starts and ends off any alignment.
    for (unsigned weight : {0u, 1u, 31u, 32u, 63u}) {
        std::vector<std::uint8_t> expected(4 * sourceWidth), actual(4 * sourceWidth);
        portable.blendRows(row0.data(), row1.data(), weight, expected.data(), 3, 97);
        vector->blendRows(row0.data(), row1.data(), weight, actual.data(), 3, 97);
        EXPECT_EQ(actual, expected) << "weight " << weight;
    }
    // Scales above 1 enlarge, 1 keeps, below 1 shrink, and negative ones mirror.
    for (double scale : {1.5, -1.5, 1.0, -1.0, 3.0, -0.6, 0.9}) {
        platform::compositing::ColumnTaps taps;
        taps.resize(canvasWidth);
        for (int x = 0; x < canvasWidth; ++x) {
            // Source coordinate of the canvas pixel's centre; a negative scale counts back from
            // the right edge. Scale 1.5 maps x = 10 to 10.5/1.5 = 7, so the tap is at 6; scale -1
            // maps x = 0 to 99.5, so the tap is at 99.
            const double at = scale > 0 ? (x + 0.5) / scale : sourceWidth + (x + 0.5) / scale;
            // Clamped so the tap and its right neighbour stay within the source row.
            const double p = std::clamp(at - 0.5, 0.0, sourceWidth - 1.0);
            // Random weights, since only agreement between the two kernels is checked, not the
            // resampled picture.
            taps.set(x, int(p), unsigned(random() % 64));
        }
        for (auto [x0, x1] : {std::pair{0, canvasWidth}, {5, 140}, {13, 20}, {8, 16}, {3, 40}}) {
            // Full opacity and one random opacity per span.
            for (const auto opacity : {std::uint16_t(65535), std::uint16_t(random())}) {
                std::vector<std::uint8_t> expected(4 * canvasWidth), actual(4 * canvasWidth);
                portable.resampleSpan(blended.data(), taps, factors.data(), opacity,
                                      expected.data(), x0, x1);
                vector->resampleSpan(blended.data(), taps, factors.data(), opacity, actual.data(),
                                     x0, x1);
                EXPECT_EQ(actual, expected)
                    << "scale " << scale << ", span " << x0 << "-" << x1 << ", opacity " << opacity;
            }
        }
    }
}

}  // namespace
