/*
 * Drives the controller end to end through the headless platform. Each test sets up screens,
 * camera authorization or the background queue, then launches through the shared fixture. It acts
 * through the status menu item, opacity slider, hot key or termination, and checks the overlay
 * window, the camera and the log. Each log() call returns only the lines written since the
 * previous call, so tests call it once to drop launch output. Holding the background queue lets
 * tests order the queued camera work against toggles and termination.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "support/system_fixture.h"

namespace headless = platform::headless;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using ControllerTest = SystemTest;

TEST_F(ControllerTest, LaunchBecomesAnAccessoryApplication) {
    launch();
    EXPECT_EQ(headless::activationPolicy(), platform::ActivationPolicy::accessory);
}

TEST_F(ControllerTest, TogglingBeforeTheCameraIsReadyChangesNothingAndWritesNothing) {
    headless::setAuthorizationStatus(platform::authorizationStatusDenied);
    launch();
    // Drops the launch output so that the final check sees only what the menu choice and the hot
    // key wrote.
    log();

    toggleItem().choose();
    pressHotKey();

    EXPECT_THAT(log(), IsEmpty());
    EXPECT_EQ(toggleItem().title(), "Tavel: OFF");
    EXPECT_FALSE(toggleItem().isEnabled());
}

TEST_F(ControllerTest, FirstSyncAfterTheCameraIsReadyShowsTheOverlay) {
    headless::setAuthorizationStatus(platform::authorizationStatusAuthorized);
    launch();

    const auto lines = log();
    // Launch can write other lines first, so the check starts at the first sync line and takes the
    // two lines one sync pass writes.
    const auto firstSync = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("S0 sync");
    });
    // Stops the test before the two-element copy below could read past the end of the log.
    ASSERT_GE(lines.end() - firstSync, 2);
    EXPECT_THAT(std::vector(firstSync, firstSync + 2),
                ElementsAreArray(syncLines(true, true, false)));
    EXPECT_EQ(toggleItem().title(), "Tavel: ON");
    EXPECT_TRUE(toggleItem().isEnabled());
    EXPECT_TRUE(cameraRunning());
    // 0.12 is the opacity a first show applies when the slider has not been moved.
    EXPECT_FLOAT_EQ(overlayOpacity(), 0.12f);
    EXPECT_TRUE(overlay().isVisible());
    EXPECT_EQ(overlay().frame(), (platform::Rect{0, 0, 1920, 1080}));
}

TEST_F(ControllerTest, ToggleHidesAndShowsWithOneSyncPassEach) {
    launchReady();

    toggleItem().choose();
    headless::runUntilIdle();
    EXPECT_THAT(log(), ElementsAreArray(syncLines(false, true, false)));
    EXPECT_EQ(toggleItem().title(), "Tavel: OFF");
    EXPECT_TRUE(toggleItem().isEnabled());
    EXPECT_FALSE(overlay().isVisible());
    // Hiding zeroes the opacity as well as hiding the window.
    EXPECT_EQ(overlayOpacity(), 0.0f);
    EXPECT_FALSE(cameraRunning());

    toggleItem().choose();
    headless::runUntilIdle();
    EXPECT_THAT(log(), ElementsAreArray(syncLines(true, true, false)));
    EXPECT_TRUE(overlay().isVisible());
    EXPECT_TRUE(cameraRunning());
}

TEST_F(ControllerTest, SliderWhileOnAppliesAtOnceAndWhileOffOnTheNextShow) {
    launchReady();

    // Slider values are divided by 100, so 30 applies 0.3 at once while the overlay is on.
    opacitySlider().userMoved(30);
    EXPECT_FLOAT_EQ(overlayOpacity(), 0.3f);

    toggleItem().choose();
    opacitySlider().userMoved(45);
    // While off the opacity stays 0.0; the stored 45 becomes 0.45 on the next show.
    EXPECT_EQ(overlayOpacity(), 0.0f);
    toggleItem().choose();
    EXPECT_FLOAT_EQ(overlayOpacity(), 0.45f);

    headless::runUntilIdle();
    // Only the two toggles wrote sync passes; the slider moves added no lines.
    EXPECT_THAT(log(), ElementsAreArray(
                           concat({syncLines(false, true, false), syncLines(true, true, false)})));
}

TEST_F(ControllerTest, ScreenChangeWhileOnRefitsWithoutLogging) {
    launchReady();

    headless::setScreens({{0, 0, 2560, 1440}}, 0);
    headless::runUntilIdle();

    EXPECT_EQ(overlay().frame(), (platform::Rect{0, 0, 2560, 1440}));
    EXPECT_TRUE(overlay().isVisible());
    EXPECT_THAT(log(), IsEmpty());
}

TEST_F(ControllerTest, ScreenChangeWhileOffLeavesTheWindowAndTheNextShowRefits) {
    launchReady();
    toggleItem().choose();

    headless::setScreens({{0, 0, 2560, 1440}}, 0);
    headless::runUntilIdle();
    // While off the window keeps the old 1920x1080 frame, and the refit waits for the next show.
    EXPECT_EQ(overlay().frame(), (platform::Rect{0, 0, 1920, 1080}));

    toggleItem().choose();
    EXPECT_EQ(overlay().frame(), (platform::Rect{0, 0, 2560, 1440}));
}

// name becomes the generated test name; main is an index into screens, or none.
struct ScreenCase {
    const char* name;
    std::vector<platform::Rect> screens;
    std::optional<std::size_t> main;
    platform::Rect expected;
};

class ScreenFrameTest : public SystemTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenFrameTest, OverlayCoversTheChosenScreen) {
    headless::setScreens(GetParam().screens, GetParam().main);
    launchReady();
    EXPECT_EQ(overlay().frame(), GetParam().expected);
}

// With no main screen the first screen is used, and with no screens at all the overlay falls back
// to 1440x900 at the origin.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenFrameTest,
                         ::testing::Values(ScreenCase{"MainScreen",
                                                      {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
                                                      1,
                                                      {1920, 0, 1280, 1024}},
                                           ScreenCase{"NoMainScreenTakesTheFirst",
                                                      {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
                                                      std::nullopt,
                                                      {0, 0, 1920, 1080}},
                                           ScreenCase{
                                               "NoScreens", {}, std::nullopt, {0, 0, 1440, 900}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, OverlayFollowsTheMainScreenWhileShown) {
    const std::vector<platform::Rect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    headless::setScreens(screens, 0);
    launchReady();

    // Same screen list, only the main index moves from 0 to 1, so a shown overlay must move to the
    // second frame.
    headless::setScreens(screens, 1);
    headless::runUntilIdle();

    EXPECT_EQ(overlay().frame(), screens[1]);
}

TEST_F(ControllerTest, WithoutAStatusButtonSyncStillDrivesCameraAndWindow) {
    headless::setStatusBarHasButtons(false);
    launchReady();
    EXPECT_TRUE(overlay().isVisible());
    EXPECT_TRUE(cameraRunning());
    // The missing status button does not stop sync from showing the overlay and starting the
    // camera.
    EXPECT_FALSE(statusItem().button());
}

TEST_F(ControllerTest, CameraStopsWhenTheOverlayIsSwitchedOffBeforeTheStartRan) {
    // Keeps the camera start queued, so the toggle's stop lands behind it and both run in order on
    // release.
    headless::holdBackgroundQueue();
    launchReady();
    toggleItem().choose();
    headless::releaseBackgroundQueue();
    headless::runUntilIdle();

    EXPECT_FALSE(cameraRunning());
    EXPECT_EQ(toggleItem().title(), "Tavel: OFF");
}

TEST_F(ControllerTest, CameraRunsWhenSwitchedOffAndOnAgainBeforeTheQueueRan) {
    headless::holdBackgroundQueue();
    launchReady();
    toggleItem().choose();
    // Off then on before the queue runs: once released, the queued jobs run in order and the
    // camera ends running.
    toggleItem().choose();
    headless::releaseBackgroundQueue();
    headless::runUntilIdle();

    EXPECT_TRUE(cameraRunning());
}

TEST_F(ControllerTest, TerminationBeforeTheCameraWasBuiltStopsNothing) {
    headless::setAuthorizationStatus(platform::authorizationStatusDenied);
    launch();
    log();
    delegate_->applicationWillTerminate();
    EXPECT_THAT(log(), ElementsAre("WILL_TERMINATE"));
    // With authorization denied no camera session was ever created, so termination has nothing to
    // stop.
    EXPECT_THAT(headless::sessions(), IsEmpty());
}

TEST_F(ControllerTest, TerminationStopsTheCameraAfterAStartStillQueued) {
    headless::holdBackgroundQueue();
    launchReady();

    // Termination waits for the queue, so it runs aside while this thread lets the queue go
    // once the stop stands behind the start.
    std::thread terminating([this] { delegate_->applicationWillTerminate(); });
    // Two pending jobs means the terminating thread has queued its own job behind the start that
    // launch queued.
    while (headless::pendingBackgroundJobs() < 2)
        std::this_thread::yield();
    headless::releaseBackgroundQueue();
    terminating.join();

    EXPECT_THAT(log(), ElementsAre("WILL_TERMINATE"));
    EXPECT_FALSE(cameraRunning());
}

TEST_F(ControllerTest, TerminationGivesUpWaitingForAQueueThatNeverMoves) {
    // The start is stuck (the queue never runs it): termination still returns, so the process
    // can end, and the stop stays queued behind the start.
    headless::holdBackgroundQueue();
    launchReady();
    // Records the count so the check below sees exactly one job added by termination.
    const auto queued = headless::pendingBackgroundJobs();
    delegate_->applicationWillTerminate();

    EXPECT_THAT(log(), ElementsAre("WILL_TERMINATE"));
    EXPECT_EQ(headless::pendingBackgroundJobs(), queued + 1);
    headless::releaseBackgroundQueue();
    headless::runUntilIdle();
    // Once the queue moves, the stop queued by termination still runs after the start.
    EXPECT_FALSE(cameraRunning());
}

}  // namespace
