#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "overlay/tavel_view.h"
#include "platform/compositor/compositor.h"
#include "platform/headless/control.h"
#include "support/pixel_scene.h"

namespace headless = platform::headless;

namespace {

class TavelViewTest : public ::testing::Test {
protected:
    void SetUp() override { headless::reset(); }
    void TearDown() override { headless::reset(); }

    std::shared_ptr<TavelView> makeView(platform::VideoFrame cameraFrame, int width, int height) {
        auto view = std::make_shared<TavelView>(liveCamera(std::move(cameraFrame)));
        view->setFrame({0, 0, double(width), double(height)});
        return view;
    }

    platform::VideoFrame show(const TavelView& view) {
        return render(compositor_, view, int(view.frame().width), int(view.frame().height));
    }

    platform::Compositor compositor_;
};

// What the vignette lets through at a pixel of a width x height view, worked out from the
// radial rule on its own: an ellipse filling the view, stops at 5, 40, 65, 85 and 100 % of the
// radius with alpha 1, 0.9, 0.45, 0 and 0.
double vignetteAlpha(int x, int y, int width, int height) {
    const double dx = (x + 0.5 - width / 2.0) / (width / 2.0);
    const double dy = (y + 0.5 - height / 2.0) / (height / 2.0);
    const double t = std::sqrt(dx * dx + dy * dy);
    const double at[] = {0.05, 0.4, 0.65, 0.85}, alpha[] = {1.0, 0.9, 0.45, 0.0};
    if (t <= at[0])
        return alpha[0];
    for (int i = 1; i < 4; ++i) {
        if (t < at[i])
            return alpha[i - 1] + (alpha[i] - alpha[i - 1]) * (t - at[i - 1]) / (at[i] - at[i - 1]);
    }
    return 0;
}

TEST_F(TavelViewTest, BuildsItsLayerTree) {
    auto view = makeView(headless::asymmetricTestFrame(), 64, 48);
    ASSERT_TRUE(view->wantsLayer());
    EXPECT_TRUE(view->layer()->masksToBounds());
    ASSERT_EQ(view->layer()->sublayers().size(), 1u);
    EXPECT_EQ(view->layer()->sublayers()[0], view->previewLayer());
    EXPECT_EQ(view->previewLayer()->videoGravity(), platform::VideoGravity::resizeAspectFill);
    EXPECT_FALSE(view->acceptsFirstResponder());

    const auto vignette =
        std::dynamic_pointer_cast<platform::GradientLayer>(view->previewLayer()->mask());
    ASSERT_TRUE(vignette);
    EXPECT_EQ(vignette->type(), platform::GradientType::radial);
    EXPECT_EQ(vignette->startPoint(), (platform::Point{0.5, 0.5}));
    EXPECT_EQ(vignette->endPoint(), (platform::Point{1.0, 1.0}));
    EXPECT_EQ(vignette->locations(), (std::vector<double>{0.05, 0.4, 0.65, 0.85, 1.0}));
    const std::vector<platform::Color> colors{
        {1, 1, 1, 1.0}, {1, 1, 1, 0.9}, {1, 1, 1, 0.45}, {1, 1, 1, 0.0}, {1, 1, 1, 0.0}};
    EXPECT_EQ(vignette->colors(), colors);
}

TEST_F(TavelViewTest, EveryLayoutFitsBothLayersAndSetsOneMirror) {
    auto view = makeView(headless::asymmetricTestFrame(), 64, 48);
    for (int layouts = 1; layouts <= 10; ++layouts) {
        view->layout();
        const platform::Rect bounds{0, 0, 64, 48};
        EXPECT_EQ(view->previewLayer()->frame(), bounds);
        EXPECT_EQ(view->previewLayer()->mask()->frame(), bounds);
        EXPECT_EQ(view->previewLayer()->affineTransform(),
                  platform::affineTransformMakeScale(-1, 1))
            << "after " << layouts << " layouts";
    }
}

TEST_F(TavelViewTest, NewViewShowsNothing) {
    auto view = makeView(headless::asymmetricTestFrame(), 64, 48);
    EXPECT_EQ(view->previewLayer()->opacity(), 0.0f);
    const auto image = show(*view);
    for (std::uint8_t byte : image.pixels)
        ASSERT_EQ(byte, 0);
}

TEST_F(TavelViewTest, CentreShowsTheCameraAtTheLayerOpacityAndCornersShowNothing) {
    const auto camera = headless::asymmetricTestFrame();
    auto view = makeView(camera, 64, 48);
    view->previewLayer()->setOpacity(0.12f);
    const auto image = show(*view);
    // Pixel 32 shows camera column 31: the image is mirrored.
    EXPECT_PRED3(near, pixelAt(image, 32, 24), scaled(pixelAt(camera, 31, 24), 0.12), 1);
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}})
        EXPECT_EQ(pixelAt(image, x, y), Pixel{}) << "corner " << x << ", " << y;
}

struct ImageCase {
    const char* name;
    int cameraWidth, cameraHeight;
    float opacity;
    int layouts;
};

class TavelViewImageTest : public TavelViewTest, public ::testing::WithParamInterface<ImageCase> {};

// The camera image fills the 64x48 view at its own scale here, so each view pixel shows exactly
// one camera pixel: the mirrored one, from the centred part that fills the view.
TEST_P(TavelViewImageTest, ShowsTheCameraMirroredCroppedToFillAndFaded) {
    const ImageCase& c = GetParam();
    constexpr int width = 64, height = 48;
    const auto camera = headless::asymmetricTestFrame(c.cameraWidth, c.cameraHeight);
    auto view = makeView(camera, width, height);
    for (int i = 1; i < c.layouts; ++i)
        view->layout();
    view->previewLayer()->setOpacity(c.opacity);
    const auto image = show(*view);

    const int left = (c.cameraWidth - width) / 2, top = (c.cameraHeight - height) / 2;
    int wrong = 0;
    std::ostringstream firstWrong;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel expected = scaled(pixelAt(camera, left + width - 1 - x, top + y),
                                          c.opacity * vignetteAlpha(x, y, width, height));
            if (!near(pixelAt(image, x, y), expected, 1) && wrong++ == 0)
                firstWrong << "at " << x << ", " << y << ": " << pixelAt(image, x, y)
                           << ", expected " << expected;
        }
    }
    EXPECT_EQ(wrong, 0) << firstWrong.str();
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, TavelViewImageTest,
    ::testing::Values(ImageCase{"SameShapeAtSyncOpacity", 64, 48, 0.12f, 1},
                      ImageCase{"SameShapeFullyOpaqueAfterTenLayouts", 64, 48, 1.0f, 10},
                      ImageCase{"WiderCroppedAtTheSides", 128, 48, 1.0f, 1},
                      ImageCase{"TallerCroppedAtTopAndBottom", 64, 96, 1.0f, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct StopCase {
    int width, height, x, y;
    double alpha;
};

class VignetteStopTest : public TavelViewTest, public ::testing::WithParamInterface<StopCase> {};

// Each view size puts the centre of pixel (x, y) at an exact fraction of the radius along one
// axis, so the mask's alpha there is a stop's own value (or the midpoint between two).
TEST_P(VignetteStopTest, AlphaAtAFractionOfTheRadius) {
    const StopCase& c = GetParam();
    auto view = makeView(solidFrame(c.width, c.height, 255), c.width, c.height);
    view->previewLayer()->setOpacity(1);
    const auto image = show(*view);
    EXPECT_NEAR(pixelAt(image, c.x, c.y).alpha, c.alpha * 255, 1);
}

INSTANTIATE_TEST_SUITE_P(Radii, VignetteStopTest,
                         ::testing::Values(StopCase{35, 21, 17, 10, 1.0},    // centre
                                           StopCase{35, 21, 24, 10, 0.9},    // 40 %, across
                                           StopCase{21, 35, 10, 24, 0.9},    // 40 %, down
                                           StopCase{40, 21, 30, 10, 0.675},  // 52.5 %
                                           StopCase{60, 21, 49, 10, 0.45},   // 65 %, across
                                           StopCase{21, 20, 10, 16, 0.45},   // 65 %, down
                                           StopCase{20, 21, 18, 10, 0.0}),   // 85 %
                         [](const auto& info) {
                             const StopCase& c = info.param;
                             return "View" + std::to_string(c.width) + "x" +
                                    std::to_string(c.height) + "Pixel" + std::to_string(c.x) + "x" +
                                    std::to_string(c.y);
                         });

TEST_F(TavelViewTest, TheVignetteComesFromTheLayerTree) {
    auto view = makeView(solidFrame(64, 48, 255), 64, 48);
    view->previewLayer()->setOpacity(1);
    EXPECT_EQ(pixelAt(show(*view), 32, 24).alpha, 255);

    auto vignette =
        std::dynamic_pointer_cast<platform::GradientLayer>(view->previewLayer()->mask());
    ASSERT_TRUE(vignette);
    auto colors = vignette->colors();
    colors[0].alpha = 0.5;
    vignette->setColors(colors);
    EXPECT_NEAR(pixelAt(show(*view), 32, 24).alpha, 128, 1);
}

TEST(TavelViewDeathTest, DecodingFromAnArchiveIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const platform::Coder coder;
    EXPECT_DEATH(
        TavelView{coder},
        "Fatal error: Tavelin is not nib-initialized: file .*tavel_view\\.cpp, line [0-9]+");
}

}  // namespace
