/*
 * Checks the process-wide overlay visibility state: how each OverlayHidden reason decides whether
 * the overlay can be seen and whether a reason is given, when a wanted overlay counts as missed,
 * and which setter calls notify the change handler. Both settings are global, so TearDown resets
 * them after every test.
 */
#include "platform/linux/visibility/overlay_visibility.h"

#include <gtest/gtest.h>

#include <atomic>

namespace platform::linux_desktop {
namespace {

std::atomic<int> changesHeard = 0;

class OverlayVisibilityTest : public ::testing::Test {
protected:
    // Registered once for the whole suite, so changesHeard keeps growing across tests and each
    // test compares against its own starting count.
    static void SetUpTestSuite() {
        onOverlayVisibilityChange([] { ++changesHeard; });
    }
    void TearDown() override {
        setOverlayWanted(false);
        setOverlayHidden(OverlayHidden::no);
    }
};

TEST_F(OverlayVisibilityTest,
       TheUserMissesTheOverlayWhileItIsWantedAndHiddenForAReasonTheyAreTold) {
    const struct {
        OverlayHidden hidden;
        bool seen;
        bool told;
    } cases[] = {
        {OverlayHidden::no, true, false},
        {OverlayHidden::noScreen, false, true},
        {OverlayHidden::compositorStarting, false, false},
        {OverlayHidden::noCompositor, false, true},
    };
    for (const auto& c : cases) {
        // Each reason is tried both unwanted and wanted, because only overlayMissed depends on
        // wanting.
        for (const bool wanted : {false, true}) {
            setOverlayHidden(c.hidden);
            setOverlayWanted(wanted);
            EXPECT_EQ(overlayCanBeSeen(), c.seen) << int(c.hidden);
            EXPECT_EQ(overlayHiddenReason().empty(), !c.told) << int(c.hidden);
            EXPECT_EQ(overlayMissed(), wanted && c.told) << int(c.hidden) << wanted;
        }
    }
}

TEST_F(OverlayVisibilityTest, HandlersHearChangesOfWhetherOrWhyItIsHiddenAndOfWhetherItIsMissed) {
    setOverlayHidden(OverlayHidden::noCompositor);
    const int before = changesHeard;
    // Setting the same reason again changes nothing and must not notify.
    setOverlayHidden(OverlayHidden::noCompositor);
    EXPECT_EQ(changesHeard, before);
    setOverlayWanted(true);
    EXPECT_EQ(changesHeard, before + 1);
    setOverlayHidden(OverlayHidden::compositorStarting);
    EXPECT_EQ(changesHeard, before + 2);
    // Nobody is told of a starting compositor, so nobody misses the overlay either way.
    setOverlayWanted(false);
    EXPECT_EQ(changesHeard, before + 2);
    // Together these add exactly one: leaving the hidden state is a change, while wanting an
    // overlay that can be seen misses nothing.
    setOverlayHidden(OverlayHidden::no);
    setOverlayWanted(true);
    EXPECT_EQ(changesHeard, before + 3);
}

}  // namespace
}  // namespace platform::linux_desktop
