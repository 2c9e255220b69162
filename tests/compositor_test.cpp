#include <gtest/gtest.h>

#include <algorithm>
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
#include "platform/common/compositor.h"
#include "platform/common/compositor_kernels.h"
#include "platform/headless/control.h"
#include "support/pixel_scene.h"

namespace headless = platform::headless;
using platform::Rect;

namespace {

// Every pixel different: blue counts columns, green counts rows.
platform::VideoFrame codedFrame(int width, int height) {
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
    void SetUp() override { headless::reset(); }
    void TearDown() override { headless::reset(); }

    // A view of the given size whose backing layer holds `layer`.
    static std::shared_ptr<platform::View> viewHolding(std::shared_ptr<platform::Layer> layer,
                                                       double width, double height) {
        auto view = std::make_shared<platform::View>(Rect{0, 0, width, height});
        view->setWantsLayer(true);
        view->layer()->addSublayer(std::move(layer));
        return view;
    }

    static std::shared_ptr<platform::CaptureVideoPreviewLayer> previewOf(
        std::shared_ptr<platform::CaptureSession> session, Rect frame,
        platform::VideoGravity gravity = platform::VideoGravity::resize) {
        auto layer = std::make_shared<platform::CaptureVideoPreviewLayer>(std::move(session));
        layer->setFrame(frame);
        layer->setVideoGravity(gravity);
        return layer;
    }

    platform::Compositor compositor_;
};

// Each canvas pixel either shows one camera pixel exactly or nothing.
using SourceOf = std::function<std::optional<std::pair<int, int>>(int x, int y)>;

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

TEST_P(CompositorTransformTest, TurnsTheLayerAboutItsOwnCentre) {
    const auto camera = codedFrame(4, 4);
    auto preview = previewOf(liveCamera(camera), {1, 0, 4, 4});
    preview->setAffineTransform(GetParam().transform);
    expectShows(render(compositor_, *viewHolding(preview, 8, 4), 8, 4), camera,
                GetParam().sourceOf);
}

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
                          if (auto s = within(x, y, 1))
                              return std::pair{3 - s->first, y};
                          return std::nullopt;
                      }},
        TransformCase{"Move", {1, 0, 0, 1, 2, 0}, [](int x, int y) { return within(x, y, 3); }},
        TransformCase{"QuarterTurn",
                      {0, 1, -1, 0, 0, 0},
                      [](int x, int y) -> std::optional<std::pair<int, int>> {
                          if (!within(x, y, 1))
                              return std::nullopt;
                          return std::pair{y, 4 - x};
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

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
                        return std::optional{std::pair{50 + 20 * x, 10 + 20 * y}};
                    }},
        // Half size, rows 1 and 2: each pixel mixes two columns and two rows.
        GravityCase{"AspectFitsWithBars", platform::VideoGravity::resizeAspect,
                    [](int x, int y) -> std::optional<std::pair<int, int>> {
                        if (y == 0 || y == 3)
                            return std::nullopt;
                        return std::pair{20 + 40 * x, y == 1 ? 20 : 60};
                    }},
        GravityCase{"ResizeStretches", platform::VideoGravity::resize,
                    [](int x, int y) {
                        return std::optional{std::pair{20 + 40 * x, 10 + 20 * y}};
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

class CompositorClipTest : public CompositorTest, public ::testing::WithParamInterface<bool> {};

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
    EXPECT_PRED3(near, pixelAt(image, 1, 2), (Pixel{50, 50, 50, 64}), 1);
}

struct GradientCase {
    const char* name;
    std::vector<double> locations;
    int grays[4];
};

class CompositorGradientTest : public CompositorTest,
                               public ::testing::WithParamInterface<GradientCase> {};

TEST_P(CompositorGradientTest, AxialGradientLayerDrawsItsStops) {
    auto gradient = std::make_shared<platform::GradientLayer>();
    gradient->setFrame({0, 0, 4, 1});
    gradient->setStartPoint({0, 0.5});
    gradient->setEndPoint({1, 0.5});
    gradient->setLocations(GetParam().locations);
    gradient->setColors({{0, 0, 0, 1}, {1, 1, 1, 1}});
    const auto image = render(compositor_, *viewHolding(gradient, 4, 1), 4, 1);
    for (int x = 0; x < 4; ++x) {
        const int g = GetParam().grays[x];
        EXPECT_PRED3(near, pixelAt(image, x, 0), (Pixel{g, g, g, 255}), 1) << "at " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, CompositorGradientTest,
    ::testing::Values(GradientCase{"SpreadEvenly", {}, {32, 96, 159, 223}},
                      // Before the first stop the first colour holds, after the last the last.
                      GradientCase{"HeldBeyondTheStops", {0.5, 0.75}, {0, 0, 128, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

// A 9x7 layer with radii of half its width and a quarter of its height: 4.5 and 1.75 pixels.
TEST_F(CompositorTest, RadialGradientHasARadiusAlongEachAxis) {
    auto gradient = std::make_shared<platform::GradientLayer>();
    gradient->setFrame({0, 0, 9, 7});
    gradient->setType(platform::GradientType::radial);
    gradient->setStartPoint({0.5, 0.5});
    gradient->setEndPoint({1.0, 0.75});
    gradient->setColors({{0, 0, 0, 1}, {1, 1, 1, 1}});
    const auto image = render(compositor_, *viewHolding(gradient, 9, 7), 9, 7);
    struct Expected {
        int x, y, gray;
    };
    for (const Expected& e : {Expected{4, 3, 0}, Expected{6, 3, 113}, Expected{8, 3, 227},
                              Expected{4, 4, 146}, Expected{4, 6, 255}, Expected{0, 0, 255}}) {
        EXPECT_PRED3(near, pixelAt(image, e.x, e.y), (Pixel{e.gray, e.gray, e.gray, 255}), 1)
            << "at " << e.x << ", " << e.y;
    }
}

TEST_F(CompositorTest, StoppedCameraShowsNothing) {
    auto session = liveCamera(solidFrame(4, 4, 200));
    auto view = viewHolding(previewOf(session, {0, 0, 4, 4}), 4, 4);
    session->stopRunning();
    for (std::uint8_t byte : render(compositor_, *view, 4, 4).pixels)
        ASSERT_EQ(byte, 0);
}

// A canvas is reused frame after frame: whatever it held must not show through.
TEST_F(CompositorTest, EveryPixelOfAReusedCanvasIsRedrawn) {
    auto tavel = std::make_shared<TavelView>(liveCamera(headless::asymmetricTestFrame()));
    tavel->setFrame({0, 0, 48, 48});
    tavel->previewLayer()->setOpacity(0.12f);
    auto bars = viewHolding(previewOf(tavel->previewLayer()->session(), {0, 0, 48, 48},
                                      platform::VideoGravity::resizeAspect),
                            48, 48);
    for (const auto* view : {static_cast<platform::View*>(tavel.get()), bars.get()}) {
        const auto clean = render(compositor_, *view, 48, 48);
        std::vector<std::uint8_t> stale(clean.pixels.size(), 0xAB);
        compositor_.renderView(*view, {stale.data(), 48, 48, 48 * 4});
        EXPECT_EQ(stale, clean.pixels);
    }
}

// The kept coverage must follow the view's size, the opacity and the vignette.
TEST_F(CompositorTest, AKeptCompositorDrawsLikeAFreshOne) {
    auto view = std::make_shared<TavelView>(liveCamera(headless::asymmetricTestFrame()));
    auto vignette =
        std::dynamic_pointer_cast<platform::GradientLayer>(view->previewLayer()->mask());
    struct Step {
        double width, height;
        float opacity;
        double centreAlpha;
    };
    for (const Step& step :
         {Step{64, 48, 0.12f, 1.0}, Step{32, 24, 0.12f, 1.0}, Step{32, 24, 0.5f, 1.0},
          Step{32, 24, 0.5f, 0.3}, Step{64, 48, 0.12f, 1.0}}) {
        view->setFrame({0, 0, step.width, step.height});
        view->previewLayer()->setOpacity(step.opacity);
        auto colors = vignette->colors();
        colors[0].alpha = step.centreAlpha;
        vignette->setColors(colors);
        platform::Compositor fresh;
        const int w = int(step.width), h = int(step.height);
        EXPECT_EQ(render(compositor_, *view, w, h).pixels, render(fresh, *view, w, h).pixels)
            << step.width << "x" << step.height << " at " << step.opacity;
    }
}

TEST_F(CompositorTest, WindowContentIsDrawnOverItsBackground) {
    const auto camera = headless::asymmetricTestFrame();
    auto view = std::make_shared<TavelView>(liveCamera(camera));
    view->previewLayer()->setOpacity(0.12f);
    platform::Window window({0, 0, 64, 48}, platform::windowStyleMaskBorderless,
                            platform::BackingStoreType::buffered, false);
    window.setBackgroundColor({1, 0, 0, 1});
    window.setContentView(view);
    const auto image = compositor_.snapshot(window);
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    EXPECT_EQ(pixelAt(image, 0, 0), (Pixel{0, 0, 255, 255}));
    const Pixel shown = scaled(pixelAt(camera, 31, 24), 0.12);
    const int underneath = 255 - shown.alpha;
    EXPECT_PRED3(near, pixelAt(image, 32, 24),
                 (Pixel{shown.blue, shown.green, shown.red + underneath, 255}), 1);
}

// What a window update may change of the picture before it, step after step.
struct UpdateStep {
    const char* name;
    std::function<void(platform::Window&, TavelView&)> change;
};

// An updated canvas ends up exactly like a freshly drawn one, whether or not the caller clears
// the announced rectangles first, and nothing outside them changes.
TEST_F(CompositorTest, AnUpdatedWindowLooksLikeAFreshlyDrawnOne) {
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
        {"background",
         [](auto& w, auto&) {
             w.setBackgroundColor({0, 0.5, 1, 0.5});
         }},
        {"clear background", [](auto& w, auto&) { w.setBackgroundColor(platform::clearColor); }},
        {"camera stopped", [&](auto&, auto&) { session->stopRunning(); }},
        {"camera running", [&](auto&, auto&) { session->startRunning(); }},
        {"larger window",
         [](auto& w, auto&) {
             w.setFrame({0, 0, 80, 60}, false);
         }},
    };
    platform::Compositor kept, clearing;
    std::vector<std::uint8_t> cleared, untouched;
    for (const UpdateStep& step : steps) {
        step.change(window, *view);
        headless::runUntilIdle();
        const auto fresh = compositor_.snapshot(window);
        const int w = fresh.width, h = fresh.height;
        cleared.resize(fresh.pixels.size(), 0xAB);
        untouched.resize(fresh.pixels.size(), 0xAB);
        const auto before = untouched;
        std::vector<platform::PixelRect> announced;
        const auto drawn = kept.updateWindow(window, w, h, [&](const auto& changing) {
            announced = changing;
            return platform::Canvas{untouched.data(), w, h, w * 4};
        });
        EXPECT_EQ(drawn, announced) << step.name;
        EXPECT_EQ(untouched, fresh.pixels) << step.name;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool inside = std::any_of(drawn.begin(), drawn.end(), [&](const auto& r) {
                    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                });
                const std::size_t at = std::size_t(y) * w * 4 + std::size_t(x) * 4;
                if (!inside) {
                    ASSERT_TRUE(std::equal(&before[at], &before[at] + 4, &untouched[at]))
                        << step.name << ": changed outside the rectangles at " << x << ", " << y;
                }
            }
        }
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
    update();
    int area = 0;
    for (const platform::PixelRect& r : update()) {
        area += r.width * r.height;
        for (auto [x, y] : {std::pair{0, 0}, {95, 0}, {0, 63}, {95, 63}})
            EXPECT_FALSE(x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
    }
    EXPECT_LT(area, 96 * 64 * 3 / 4);
}

struct SamplingCase {
    const char* name;
    int cameraWidth, cameraHeight, viewWidth, viewHeight;
};

class CompositorSamplingTest : public CompositorTest,
                               public ::testing::WithParamInterface<SamplingCase> {};

// The row kernels of the mirror-and-scale path against the plain per-pixel path, which a
// hair of shear forces.
TEST_P(CompositorSamplingTest, RowKernelsAgreeWithPixelByPixelSampling) {
    const SamplingCase& c = GetParam();
    auto view = std::make_shared<TavelView>(
        liveCamera(headless::asymmetricTestFrame(c.cameraWidth, c.cameraHeight)));
    view->setFrame({0, 0, double(c.viewWidth), double(c.viewHeight)});
    view->previewLayer()->setOpacity(1);
    const auto rows = render(compositor_, *view, c.viewWidth, c.viewHeight);
    view->previewLayer()->setAffineTransform({-1, 1e-12, 0, 1, 0, 0});
    const auto pixels = render(compositor_, *view, c.viewWidth, c.viewHeight);
    int wrong = 0;
    std::ostringstream firstWrong;
    for (int y = 0; y < c.viewHeight; ++y) {
        for (int x = 0; x < c.viewWidth; ++x) {
            if (!near(pixelAt(rows, x, y), pixelAt(pixels, x, y), 3) && wrong++ == 0)
                firstWrong << "at " << x << ", " << y << ": " << pixelAt(rows, x, y) << " vs "
                           << pixelAt(pixels, x, y);
        }
    }
    EXPECT_EQ(wrong, 0) << firstWrong.str();
}

INSTANTIATE_TEST_SUITE_P(Scales, CompositorSamplingTest,
                         ::testing::Values(SamplingCase{"Enlarged", 64, 48, 96, 72},
                                           SamplingCase{"EnlargedThreeTimesAndCropped", 40, 30, 96,
                                                        120},
                                           SamplingCase{"Shrunk", 128, 96, 48, 36}),
                         [](const auto& info) { return std::string(info.param.name); });

// Random rows through maps that enlarge, keep, mirror and shrink, over spans starting and ending
// anywhere: every vector kernel this processor runs must give the portable kernels' bytes exactly.
TEST(RowKernelsTest, VectorKernelsMatchThePortableOnes) {
    const std::pair<const char*, const platform::compositing::RowKernels*> variants[] = {
        {"AVX2", platform::compositing::avx2RowKernels()},
        {"AVX-512", platform::compositing::avx512RowKernels()}};
    if (!variants[0].second && !variants[1].second)
        GTEST_SKIP() << "this processor has no vector kernels";
    const auto& portable = platform::compositing::portableRowKernels();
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
    for (const auto& [name, vector] : variants) {
        if (!vector)
            continue;
        for (unsigned weight : {0u, 1u, 31u, 32u, 63u}) {
            std::vector<std::uint8_t> expected(4 * sourceWidth), actual(4 * sourceWidth);
            portable.blendRows(row0.data(), row1.data(), weight, expected.data(), 3, 97);
            vector->blendRows(row0.data(), row1.data(), weight, actual.data(), 3, 97);
            EXPECT_EQ(actual, expected) << name << ", weight " << weight;
        }
        for (double scale : {1.5, -1.5, 1.0, -1.0, 3.0, -0.6, 0.9}) {
            platform::compositing::ColumnTaps taps;
            taps.resize(canvasWidth);
            for (int x = 0; x < canvasWidth; ++x) {
                const double at = scale > 0 ? (x + 0.5) / scale : sourceWidth + (x + 0.5) / scale;
                const double p = std::clamp(at - 0.5, 0.0, sourceWidth - 1.0);
                taps.set(x, int(p), unsigned(random() % 64));
            }
            for (auto [x0, x1] :
                 {std::pair{0, canvasWidth}, {5, 140}, {13, 20}, {8, 16}, {3, 40}}) {
                std::vector<std::uint8_t> expected(4 * canvasWidth), actual(4 * canvasWidth);
                portable.resampleSpan(blended.data(), taps, factors.data(), expected.data(), x0,
                                      x1);
                vector->resampleSpan(blended.data(), taps, factors.data(), actual.data(), x0, x1);
                EXPECT_EQ(actual, expected)
                    << name << ", scale " << scale << ", span " << x0 << "-" << x1;
            }
        }
    }
}

}  // namespace
