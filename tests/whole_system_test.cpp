/*
 * Runs the whole app against the headless platform as a scripted user session inside a gtest
 * death-test child. Scripted input steps are queued before tavelinMain starts, in the order they
 * must apply. Each step checks what the user would see and exits with its own status on a
 * mismatch. The parent then requires exit status 0 and stderr that matches the expected log
 * exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/tavelin_main.h"
#include "overlay/tavel_view.h"
#include "platform/headless/control.h"
#include "support/expected_log.h"

namespace headless = platform::headless;

namespace {

// Uses the first status item's menu; at() throws if the item or index is missing.
platform::MenuItem& menuItem(std::size_t index) {
    return *headless::statusItems().at(0)->menu()->items().at(index);
}

// Ends the child process with a distinct status when what the user would see is wrong.
void require(bool condition, int failureStatus) {
    // _Exit skips destructors and atexit handlers, so the child's status is exactly failureStatus.
    if (!condition)
        std::_Exit(failureStatus);
}

void runScriptedSession() {
    headless::reset();
    headless::attachCamera("Test Camera");
    headless::setAuthorizationStatus(platform::authorizationStatusNotDetermined);
    headless::setAccessAnswer(true);

    // Steps rely on the effects of the steps before them, so their order must not change.
    headless::postUserInput([] { menuItem(0).choose(); });
    headless::postUserInput([] {
        require(!headless::windows().at(0)->isVisible(), 10);
        headless::pressKeys(platform::virtualKeyG, platform::cmdKey | platform::optionKey);
    });
    headless::postUserInput([] {
        auto& row = *menuItem(2).view();
        // The second subview of the row's view is cast to a slider; the later opacity check
        // expects 0.4 after this move to 40.
        dynamic_cast<platform::Slider&>(*row.subviews().at(1)).userMoved(40);
    });
    headless::postUserInput([] { headless::setCameraInUseByAnotherApplication(true); });
    headless::postUserInput([] {
        require(!headless::windows().at(0)->isVisible(), 11);
        require(!headless::sessions().at(0)->isRunning(), 12);
        headless::setCameraInUseByAnotherApplication(false);
    });
    headless::postUserInput([] {
        auto* window = headless::windows().at(0);
        auto& view = dynamic_cast<TavelView&>(*window->contentView());
        require(window->isVisible(), 13);
        require(view.previewLayer()->opacity() == 0.4f, 14);
        require(headless::sessions().at(0)->isRunning(), 15);
        menuItem(4).choose();
    });

    // argv entries must be writable, so the name is copied into a char array, and the list ends
    // with nullptr.
    char program[] = "/usr/local/bin/tavelin";
    char* argv[] = {program, nullptr};
    tavelinMain(1, argv);
}

// Every line gets a trailing newline, including the last.
std::string lines(const std::vector<std::string>& all) {
    std::string text;
    for (const auto& line : all)
        text += line + "\n";
    return text;
}

TEST(WholeSystemTest, LaunchGrantToggleSlideBusyAndQuit) {
    // threadsafe re-executes the test binary for the child rather than forking the current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string expected = lines(concat({
        {"D4 starting camera flow", "C1 calling requestAccess",
         "RA requestAccess callback granted=true", "RA-main granted=true"},
        pipelineLines("Test Camera"),
        syncLines(false, true, false),  // menu toggle
        syncLines(true, true, false),   // hot key
        // another application takes the camera, then lets it go
        {"KVO busy=true"},
        syncLines(false, true, true),
        {"KVO busy=false"},
        syncLines(true, true, false),
        {"WILL_TERMINATE"},
    }));
    // Eq requires stderr to equal the joined log in full.
    EXPECT_EXIT(runScriptedSession(), ::testing::ExitedWithCode(0), ::testing::Eq(expected));
}

}  // namespace
