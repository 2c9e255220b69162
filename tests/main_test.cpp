/*
 * Runs tavelinMain end to end on the headless platform with camera access already authorised. It
 * checks the exit status and the first, last and one middle line written to stderr.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/tavelin_main.h"
#include "platform/headless/control.h"
#include "support/stderr_capture.h"

namespace headless = platform::headless;

namespace {

TEST(MainTest, ReturningEventLoopIsReportedAndExitsWithZero) {
    headless::reset();
    headless::setAuthorizationStatus(platform::authorizationStatusAuthorized);
    // Makes the run loop return once it is idle; otherwise tavelinMain would not return.
    headless::stopRunLoopWhenIdle();
    char program[] = "/usr/bin/tavelin";
    char* argv[] = {program, nullptr};
    int status = -1;
    std::vector<std::string> lines;
    {
        StderrCapture capture;
        status = tavelinMain(1, argv);
        lines = capture.takeLines();
    }
    headless::reset();

    // A returning run loop is logged as unexpected, yet the exit status is still zero.
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "D4 starting camera flow");
    EXPECT_EQ(lines.back(), "M2 run() returned (unexpected)");
    EXPECT_THAT(lines, ::testing::Contains("B6 camera flow complete"));
}

}  // namespace
