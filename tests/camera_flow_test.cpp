/*
 * Drives the camera start-up flow on the headless platform. Each test sets the authorization
 * status, the camera and any failure switches, launches, then compares the log with the lines that
 * path must write and checks what the user sees: the status button's image, the toggle item, the
 * overlay and whether the camera runs. log() hands back only the lines written since its last
 * call, so a bare log() drops earlier lines before the step under test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/system_fixture.h"

namespace headless = platform::headless;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// The lines a successful pipeline build writes for the camera SetUp attaches, built once and
// appended after each flow's own lines.
const std::vector<std::string> testCameraPipeline = pipelineLines("Test Camera");

class CameraFlowTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        // Every test starts with this camera attached; tests that need none detach it in their
        // arrange step.
        headless::attachCamera("Test Camera");
    }

    // The denied state as the user sees it: the exclamation badge, the toggle off and disabled,
    // and no window open.
    void expectDenied() {
        const auto& image = statusItem().button()->image();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->symbolName(), "camera.badge.exclamationmark");
        EXPECT_EQ(image->accessibilityDescription(), "Tavelin camera denied");
        EXPECT_EQ(toggleItem().title(), "Tavel: OFF");
        EXPECT_FALSE(toggleItem().isEnabled());
        EXPECT_THAT(headless::windows(), IsEmpty());
    }
};

TEST_F(CameraFlowTest, AuthorizedAtLaunchBuildsThePipelineAndShowsTheOverlay) {
    // Already authorized: no prompt, the C0a line, then the whole pipeline.
    headless::setAuthorizationStatus(platform::authorizationStatusAuthorized);
    launch();
    EXPECT_THAT(log(), ElementsAreArray(
                           concat({{"D4 starting camera flow", "C0a authorized -> buildCamera"},
                                   testCameraPipeline})));
    EXPECT_TRUE(overlay().isVisible());
    EXPECT_TRUE(cameraRunning());
    EXPECT_THAT(headless::permissionPromptsShown(), IsEmpty());
}

TEST_F(CameraFlowTest, FirstLaunchAsksAndBuildsWhenGranted) {
    headless::setAuthorizationStatus(platform::authorizationStatusNotDetermined);
    // The prompt is answered yes; the text it showed is checked below, and the pipeline follows
    // the two granted lines.
    headless::setAccessAnswer(true);
    launch();
    EXPECT_THAT(
        log(),
        ElementsAreArray(concat({{"D4 starting camera flow", "C1 calling requestAccess",
                                  "RA requestAccess callback granted=true", "RA-main granted=true"},
                                 testCameraPipeline})));
    EXPECT_THAT(headless::permissionPromptsShown(),
                ElementsAre("Tavelin shows a faint, mirrored live image of you on top of your "
                            "screen while you work."));
    EXPECT_TRUE(overlay().isVisible());
}

TEST_F(CameraFlowTest, RefusalEndsDenied) {
    headless::setAuthorizationStatus(platform::authorizationStatusNotDetermined);
    headless::setAccessAnswer(false);
    launch();
    EXPECT_THAT(log(), ElementsAre("D4 starting camera flow", "C1 calling requestAccess",
                                   "RA requestAccess callback granted=false",
                                   "RA-main granted=false", "CAMERA_DENIED called"));
    expectDenied();
}

// Besides restricted and denied, the statuses 7 and -1 also end denied with no prompt.
TEST_F(CameraFlowTest, DecidedRefusalsGoStraightToDeniedWithoutAPrompt) {
    for (const int status :
         {platform::authorizationStatusRestricted, platform::authorizationStatusDenied, 7, -1}) {
        SCOPED_TRACE(status);
        // Each round resets the headless state, attaches the camera again and drains the log, so
        // one round's lines cannot leak into the next.
        headless::reset();
        headless::attachCamera("Test Camera");
        log();
        headless::setAuthorizationStatus(status);
        launch();
        EXPECT_THAT(log(), ElementsAre("D4 starting camera flow", "CAMERA_DENIED called"));
        EXPECT_THAT(headless::permissionPromptsShown(), IsEmpty());
        expectDenied();
    }
}

// One way for the build to fail after authorization: arrange sets up the failure, and lines are
// what must follow the C0a line.
struct PipelineFailure {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> lines;
};

class PipelineFailureTest : public CameraFlowTest,
                            public ::testing::WithParamInterface<PipelineFailure> {};

TEST_P(PipelineFailureTest, EndsDeniedWithNothingBuilt) {
    headless::setAuthorizationStatus(platform::authorizationStatusAuthorized);
    GetParam().arrange();
    launch();
    EXPECT_THAT(log(), ElementsAreArray(
                           concat({{"D4 starting camera flow", "C0a authorized -> buildCamera"},
                                   GetParam().lines})));
    expectDenied();
    // No capture session may be left running after the failure.
    for (const auto& session : headless::sessions())
        EXPECT_FALSE(session->isRunning());

    // Denied is final: the hot key does nothing.
    pressHotKey();
    // An empty log shows the hot key started no new attempt.
    EXPECT_THAT(log(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PipelineFailureTest,
    ::testing::Values(
        PipelineFailure{"NoCamera", [] { headless::detachCamera(); }, {"CAMERA_DENIED called"}},
        PipelineFailure{"InputFails",
                        [] { headless::setInputCreationFails(true); },
                        {"B1 device=Test Camera", "B2 input error", "CAMERA_DENIED called"}},
        PipelineFailure{"SessionRefusesInput",
                        [] { headless::setSessionRefusesInput(true); },
                        {"B1 device=Test Camera", "CAMERA_DENIED called"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no status button, denial writes its line and nothing else: no button and no menu.
TEST_F(CameraFlowTest, DenialWithoutAStatusButtonOnlyWritesItsLine) {
    headless::setStatusBarHasButtons(false);
    headless::setAuthorizationStatus(platform::authorizationStatusDenied);
    launch();
    EXPECT_THAT(log(), ElementsAre("D4 starting camera flow", "CAMERA_DENIED called"));
    EXPECT_FALSE(statusItem().button());
    EXPECT_FALSE(statusItem().menu());
}

TEST_F(CameraFlowTest, CameraInUseAtLaunchHidesTheOverlayAndComesBackWhenReleased) {
    headless::setCameraInUseByAnotherApplication(true);
    headless::setAuthorizationStatus(platform::authorizationStatusAuthorized);
    launch();

    const auto lines = log();
    // At least three lines must exist before the last three are taken, or the iterator arithmetic
    // below would go past the start.
    ASSERT_GE(lines.size(), 3u);
    // Launch ends with the busy report and its sync lines, leaving everything hidden.
    EXPECT_THAT(std::vector(lines.end() - 3, lines.end()),
                ElementsAreArray(concat({{"KVO busy=true"}, syncLines(false, true, true)})));
    EXPECT_FALSE(overlay().isVisible());
    // Opacity is 0 while the camera is busy.
    EXPECT_EQ(overlayOpacity(), 0.0f);
    EXPECT_FALSE(cameraRunning());
    EXPECT_EQ(toggleItem().title(), "Tavel: OFF");
    EXPECT_TRUE(toggleItem().isEnabled());

    // The slider is moved while hidden; after the release the overlay comes back at 0.3, so the 30
    // set meanwhile is kept.
    opacitySlider().userMoved(30);
    headless::setCameraInUseByAnotherApplication(false);
    headless::runUntilIdle();

    EXPECT_THAT(log(),
                ElementsAreArray(concat({{"KVO busy=false"}, syncLines(true, true, false)})));
    EXPECT_TRUE(overlay().isVisible());
    EXPECT_FLOAT_EQ(overlayOpacity(), 0.3f);
    EXPECT_TRUE(cameraRunning());
    EXPECT_EQ(toggleItem().title(), "Tavel: ON");
}

TEST_F(CameraFlowTest, BusyChangesWhileSwitchedOffKeepEverythingHidden) {
    launchReady();
    // Switched off by the user, then the launch lines are drained.
    toggleItem().choose();
    log();

    headless::setCameraInUseByAnotherApplication(true);
    headless::runUntilIdle();
    headless::setCameraInUseByAnotherApplication(false);
    headless::runUntilIdle();

    // Each busy change still writes its report and sync lines, but the overlay and camera stay
    // off.
    EXPECT_THAT(log(), ElementsAreArray(concat({{"KVO busy=true"},
                                                syncLines(false, true, true),
                                                {"KVO busy=false"},
                                                syncLines(false, true, false)})));
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_FALSE(cameraRunning());
}

TEST_F(CameraFlowTest, BusyReportArrivingAfterTheControllerIsGoneOnlyWritesItsLine) {
    launchReady();
    // The delegate is taken off the application, and the busy report is waited for, then the
    // controller is destroyed before the main thread handles it: only the KVO line may appear,
    // with no sync after it.
    platform::Application::sharedApplication().setDelegate(nullptr);

    headless::setCameraInUseByAnotherApplication(true);
    headless::waitForCameraCallbacks();
    delegate_.reset();
    headless::runUntilIdle();

    EXPECT_THAT(log(), ElementsAre("KVO busy=true"));
}

}  // namespace
