/*
 * Builds the overlay window around a TavelView showing a headless live camera frame. It checks the
 * window's attributes, that the window stays off screen until ordered in, and what a compositor
 * snapshot of it shows. The fixture resets the headless platform before and after each test, and
 * releases the window before the final reset. The text helpers turn each attribute into a string,
 * so one table can list every expected value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "overlay/overlay_window.h"
#include "overlay/tavel_view.h"
#include "platform/headless/control.h"
#include "support/pixel_scene.h"

namespace headless = platform::headless;

namespace {

class OverlayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        view_ = std::make_shared<TavelView>(liveCamera(headless::asymmetricTestFrame()));
        // The window's frame sets its own screen position; the view is expected at the origin with
        // the same size.
        window_ = makeOverlayWindow({10, 20, 800, 600}, view_);
    }
    void TearDown() override {
        window_.reset();
        headless::reset();
    }

    std::shared_ptr<TavelView> view_;
    std::shared_ptr<platform::Window> window_;
};

template <typename T>
std::string text(const T& value) {
    std::ostringstream out;
    // boolalpha makes booleans print as true or false, as the expected strings in the table
    // require.
    out << std::boolalpha << value;
    return out.str();
}

std::string text(const platform::Rect& r) {
    return text(r.x) + ", " + text(r.y) + ", " + text(r.width) + ", " + text(r.height);
}

std::string text(const platform::Color& c) {
    return text(c.red) + ", " + text(c.green) + ", " + text(c.blue) + ", " + text(c.alpha);
}

// One row of the attribute table: a label for failure messages, a getter given the window and
// view, and the expected text.
struct Attribute {
    const char* name;
    std::function<std::string(const platform::Window&, const TavelView&)> actual;
    std::string expected;
};

TEST_F(OverlayWindowTest, IsMadeWithEveryOverlayAttribute) {
    using W = const platform::Window&;
    using V = const TavelView&;
    const Attribute attributes[] = {
        {"frame", [](W w, V) { return text(w.frame()); }, "10, 20, 800, 600"},
        {"style mask", [](W w, V) { return text(w.styleMask()); }, "0"},
        {"backing store", [](W w, V) { return text(int(w.backingType())); }, "2"},
        {"deferred", [](W w, V) { return text(w.isDeferred()); }, "false"},
        {"opaque", [](W w, V) { return text(w.isOpaque()); }, "false"},
        {"background", [](W w, V) { return text(w.backgroundColor()); }, "0, 0, 0, 0"},
        {"shadow", [](W w, V) { return text(w.hasShadow()); }, "false"},
        {"level", [](W w, V) { return text(w.level()); }, "1000"},
        {"ignores mouse", [](W w, V) { return text(w.ignoresMouseEvents()); }, "true"},
        {"collection behaviour", [](W w, V) { return text(w.collectionBehavior()); }, "321"},
        {"released when closed", [](W w, V) { return text(w.isReleasedWhenClosed()); }, "false"},
        {"content view", [](W w, V v) { return text(w.contentView().get() == &v); }, "true"},
        {"view frame", [](W, V v) { return text(v.frame()); }, "0, 0, 800, 600"},
        {"view laid out", [](W, V v) { return text(v.previewLayer()->frame()); }, "0, 0, 800, 600"},
    };
    // Every row is checked even after one fails, and each failure names its row.
    for (const Attribute& attribute : attributes)
        EXPECT_EQ(attribute.actual(*window_, *view_), attribute.expected) << attribute.name;
}

// Until the controller's first sync orders it in, the window is not on screen, even once
// everything pending has run.
TEST_F(OverlayWindowTest, StaysOffScreenUntilOrderedIn) {
    // Runs everything pending first, so a window shown by a deferred step would already be
    // visible.
    headless::runUntilIdle();
    const auto windows = headless::windows();
    // The window is known to the platform even though it is not visible.
    EXPECT_NE(std::find(windows.begin(), windows.end(), window_.get()), windows.end());
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(OverlayWindowTest, ShowsTheViewOverNothing) {
    // A low opacity shows that even a faint preview still puts some alpha in the centre.
    view_->previewLayer()->setOpacity(0.12f);
    platform::Compositor compositor;
    // The snapshot draws the window over nothing, so every coloured pixel comes from the window
    // itself.
    const auto image = compositor.snapshot(*window_);
    EXPECT_EQ(pixelAt(image, 0, 0), Pixel{});
    EXPECT_EQ(pixelAt(image, 799, 599), Pixel{});
    EXPECT_GT(pixelAt(image, 400, 300).alpha, 0);
}

}  // namespace
