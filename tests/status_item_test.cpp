/*
 * Tests the program's status item: its icon, the menu rows, how the toggle is enabled, the
 * slider's range, and the quit item. Each test launches the program through SystemTest and then
 * inspects the headless status item and the log. Icon tests give the program a path inside a fresh
 * temporary directory as its only argument, after writing (or leaving out) the icon file next to
 * that path.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "support/png_files.h"
#include "support/system_fixture.h"

namespace headless = platform::headless;
namespace fs = std::filesystem;

namespace {

// A program directory of its own, where each test puts (or leaves out) the icon file. It is made
// when first needed: a death test's child ends without TearDown, and would leave it behind.
class StatusItemTest : public SystemTest {
protected:
    // The directory exists only if some call to directory() made it, so an empty path means there
    // is nothing to remove.
    void TearDown() override {
        if (!directory_.empty())
            fs::remove_all(directory_);
        SystemTest::TearDown();
    }
    const fs::path& directory() {
        // mkdtemp replaces the six X characters with a unique name and creates the directory. The
        // first call fixes the path for the rest of the test.
        if (directory_.empty()) {
            char pattern[] = "/tmp/tavelin-program-XXXXXX";
            directory_ = ::mkdtemp(pattern);
        }
        return directory_;
    }
    std::string iconPath() { return (directory() / "kestro_logo.png").string(); }
    // The single argument names a program file inside the directory, beside the path that iconPath
    // writes to.
    void launchFromDirectory() { launch({(directory() / "tavelin").string()}); }
    // This dereferences the button's image without a check, so the launch must already have given
    // the button an image.
    const platform::Image& icon() { return *statusItem().button()->image(); }

private:
    fs::path directory_;
};

// Binding creates a socket file at the path. Closing the descriptor afterwards leaves that file in
// place for the icon test to meet.
void bindUnixSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict less-than leaves room for the terminating zero, which the zero-initialised
    // address already supplies.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(fd);
    ASSERT_EQ(bound, 0);
}

struct IconCase {
    const char* name;
    std::function<void(const std::string& path)> makeFile;
    platform::Size expectedSize;  // zero: the camera symbol instead
};

class StatusIconTest : public StatusItemTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(StatusIconTest, LongerSideBecomes18PointsOrTheSymbolStandsIn) {
    // The Missing case has no makeFile, so nothing is written at the icon path.
    if (GetParam().makeFile)
        GetParam().makeFile(iconPath());
    headless::setAuthorizationStatus(platform::authorizationStatusAuthorized);
    launchFromDirectory();

    const auto& image = icon();
    // A nonzero expected width selects the loaded-icon branch. Every fallback case uses {}, whose
    // width is zero.
    if (GetParam().expectedSize.width > 0) {
        EXPECT_EQ(image.size(), GetParam().expectedSize);
        EXPECT_TRUE(image.isTemplate());
        EXPECT_EQ(image.symbolName(), "");
    } else {
        EXPECT_EQ(image.symbolName(), "camera.on.rectangle.fill");
        EXPECT_EQ(image.accessibilityDescription(), "Tavelin");
    }
    // A bad icon file is not worth a line: the log holds the camera flow alone.
    EXPECT_THAT(log(), ::testing::ElementsAreArray(
                           concat({{"D4 starting camera flow", "C0a authorized -> buildCamera"},
                                   pipelineLines(headless::defaultCameraName)})));
}

// Loaded sizes keep the aspect ratio with the longer side at 18: 100x50 gives 18x9 and 50x100
// gives 9x18. 512 on one side still loads, while 513 is refused. The last lambda names each
// instantiation after its case.
INSTANTIATE_TEST_SUITE_P(
    Icons, StatusIconTest,
    ::testing::Values(
        IconCase{"Square", [](auto& p) { writePng(p, 36, 36); }, {18, 18}},
        IconCase{"Wide", [](auto& p) { writePng(p, 100, 50); }, {18, 9}},
        IconCase{"Tall", [](auto& p) { writePng(p, 50, 100); }, {9, 18}},
        IconCase{"Missing", nullptr, {}}, IconCase{"Empty", [](auto& p) { writeText(p, ""); }, {}},
        IconCase{"NotAnImage", [](auto& p) { writeText(p, "GIF89a is not what we read"); }, {}},
        IconCase{"Truncated", [](auto& p) { writeTruncatedPng(p, 36, 36, 60); }, {}},
        IconCase{"ClaimsHugeSize", [](auto& p) { writePngHeaderOnly(p, 100000, 100000); }, {}},
        // More than an 18-point icon can use at 4x is refused before it is decoded.
        IconCase{"AtTheSizeCap", [](auto& p) { writePng(p, 512, 256); }, {18, 9}},
        IconCase{"BeyondTheSizeCap", [](auto& p) { writePng(p, 36, 513); }, {}},
        IconCase{"IsADirectory", [](auto& p) { fs::create_directory(p); }, {}},
        // Opening a FIFO for reading would wait for a writer that never comes.
        IconCase{"IsAFifo", [](auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, {}},
        IconCase{"IsASocket", [](auto& p) { bindUnixSocket(p); }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusItemTest, WithoutAnyProcessArgumentTheSymbolStandsIn) {
    // With no arguments at all, there is no directory and no icon file involved.
    launch({});
    EXPECT_EQ(icon().symbolName(), "camera.on.rectangle.fill");
}

// Both passes share one test, so reset clears the previous launch. The file is removed at the end
// of each pass, so the false pass launches without it.
TEST_F(StatusItemTest, DenialShowsTheWarningSymbolWhateverTheIcon) {
    for (const bool withFile : {true, false}) {
        SCOPED_TRACE(withFile);
        headless::reset();
        if (withFile)
            writePng(iconPath(), 36, 36);
        headless::setAuthorizationStatus(platform::authorizationStatusDenied);
        launchFromDirectory();
        EXPECT_EQ(icon().symbolName(), "camera.badge.exclamationmark");
        fs::remove(iconPath());
    }
}

TEST_F(StatusItemTest, MenuHoldsToggleOpacityRowAndQuit) {
    launch();
    EXPECT_EQ(statusItem().length(), platform::statusItemVariableLength);
    const auto& menu = *statusItem().menu();
    EXPECT_FALSE(menu.autoenablesItems());
    const auto& items = menu.items();
    ASSERT_EQ(items.size(), 5u);

    EXPECT_EQ(items[0]->title(), "Tavel: OFF");
    EXPECT_EQ(items[0]->keyEquivalent(), "");
    EXPECT_TRUE(items[1]->isSeparatorItem());
    EXPECT_TRUE(items[3]->isSeparatorItem());
    EXPECT_EQ(items[4]->title(), "Quit Tavelin");
    EXPECT_EQ(items[4]->keyEquivalent(), "q");
    EXPECT_TRUE(items[4]->isEnabled());

    const auto& row = *items[2]->view();
    // The geometry follows from these frames: the label spans x 12 to 66 and the slider 72 to 212,
    // which leaves a 12-point margin on each side of the 224-wide row.
    EXPECT_EQ(row.frame(), (platform::Rect{0, 0, 224, 26}));
    ASSERT_EQ(row.subviews().size(), 2u);
    const auto& label = dynamic_cast<const platform::TextField&>(*row.subviews()[0]);
    EXPECT_EQ(label.stringValue(), "Opacity");
    EXPECT_FALSE(label.isEditable());
    EXPECT_EQ(label.frame(), (platform::Rect{12, 5, 54, 16}));
    const auto& slider = dynamic_cast<const platform::Slider&>(*row.subviews()[1]);
    EXPECT_EQ(slider.frame(), (platform::Rect{72, 5, 140, 16}));
    EXPECT_EQ(slider.intValue(), 12);
    EXPECT_EQ(slider.minValue(), 3);
    EXPECT_EQ(slider.maxValue(), 60);
}

TEST_F(StatusItemTest, ToggleIsDisabledAndOffUntilTheCameraIsReady) {
    headless::setAuthorizationStatus(platform::authorizationStatusNotDetermined);
    headless::setAccessAnswer(true);
    // Passing false stops launch from draining the main queue, so the state before the access
    // answer arrives can be checked. runUntilIdle then delivers the answer.
    launch({"tavelin"}, /*drainMainQueue=*/false);
    EXPECT_EQ(toggleItem().title(), "Tavel: OFF");
    EXPECT_FALSE(toggleItem().isEnabled());

    headless::runUntilIdle();
    EXPECT_EQ(toggleItem().title(), "Tavel: ON");
    EXPECT_TRUE(toggleItem().isEnabled());
}

TEST_F(StatusItemTest, SliderKeepsTheOpacityBetween3And60Percent) {
    launchReady();
    // Slider values are clamped to 3 and 60 and then divided by 100: 0 gives 0.03 and 100 gives
    // 0.6.
    opacitySlider().userMoved(0);
    EXPECT_FLOAT_EQ(overlayOpacity(), 0.03f);
    opacitySlider().userMoved(100);
    EXPECT_FLOAT_EQ(overlayOpacity(), 0.6f);
}

TEST_F(StatusItemTest, QuitWritesWillTerminateAndEndsTheProcess) {
    // The threadsafe style re-runs the test binary for the child. Stderr capture stops before
    // quitting so that the child's output reaches the regex, which must end with WILL_TERMINATE
    // and a newline.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            launchReady();
            stopCapturingStderr();
            quitItem().choose();
        },
        ::testing::ExitedWithCode(0), "WILL_TERMINATE\n$");
}

}  // namespace
