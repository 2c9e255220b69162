/*
 * Checks HolderTracker, which turns the NodeHolder entries seen on a device into a busy verdict. A
 * holder counts only once it has stayed for the grace period. A verdict that is not busy yet can
 * name the time to check again. update() reports holders as they change, while adopt() treats
 * holders already present when watching starts as busy at once.
 */
#include "platform/linux/camera/busy/holder_tracker.h"

#include <gtest/gtest.h>

namespace platform::gst {
namespace {

using namespace std::chrono_literals;
using Clock = HolderTracker::Clock;

const Clock::time_point t0{};
const NodeHolder app{100, 3};
const NodeHolder prober{200, 5};

TEST(HolderTracker, AHolderCountsOnceItOutlastsTheGrace) {
    HolderTracker tracker(500ms);
    HolderTracker::Verdict opened = tracker.update({app}, t0);
    EXPECT_FALSE(opened.busy);
    EXPECT_EQ(opened.recheckAt, t0 + 500ms);

    // At 499 ms the 500 ms grace has not passed. At exactly 500 ms it has, and no recheck time is
    // given.
    EXPECT_FALSE(tracker.update({app}, t0 + 499ms).busy);
    HolderTracker::Verdict held = tracker.update({app}, t0 + 500ms);
    EXPECT_TRUE(held.busy);
    EXPECT_FALSE(held.recheckAt);

    EXPECT_FALSE(tracker.update({}, t0 + 2s).busy);
}

TEST(HolderTracker, ABriefProbeNeverCounts) {
    HolderTracker tracker(500ms);
    tracker.update({prober}, t0);
    HolderTracker::Verdict closed = tracker.update({}, t0 + 50ms);
    EXPECT_FALSE(closed.busy);
    EXPECT_FALSE(closed.recheckAt);
    // The prober's earlier 50 ms open does not carry over: the grace restarts at 600 ms, so the
    // recheck lands at 1100 ms.
    HolderTracker::Verdict reopened = tracker.update({prober}, t0 + 600ms);
    EXPECT_FALSE(reopened.busy) << "a new open starts its own grace";
    EXPECT_EQ(reopened.recheckAt, t0 + 1100ms);
}

TEST(HolderTracker, AProbeBesideAHolderDoesNotDelayOrExtendBusy) {
    HolderTracker tracker(500ms);
    EXPECT_TRUE(tracker.adopt({app}, t0).busy) << "holders already there when watching starts";
    EXPECT_TRUE(tracker.update({app, prober}, t0 + 100ms).busy);
    // The prober first appeared at 100 ms, so its grace ends at 600 ms, even though the app
    // leaving is what brings the prober into view.
    HolderTracker::Verdict appLeft = tracker.update({prober}, t0 + 200ms);
    EXPECT_FALSE(appLeft.busy);
    EXPECT_EQ(appLeft.recheckAt, t0 + 600ms) << "the prober's own grace, from when it opened";
}

}  // namespace
}  // namespace platform::gst
