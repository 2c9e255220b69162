/*
 * Drives the global Command-Option-G hot key through the system fixture and checks what it does to
 * the overlay, the sync log and the toggle item. Each recognised press toggles the overlay with
 * one sync pass. Other key combinations and hot key identifiers are ignored. A press before the
 * camera is ready is handled but changes nothing. When another program holds the key, the menu
 * item is the only switch left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "menubar/hot_key.h"
#include "support/system_fixture.h"

namespace headless = platform::headless;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using HotKeyTest = SystemTest;

// Only the number 1 marks the toggle; the signature is not checked, as
// OtherIdentifiersAreNotHandled shows.
constexpr platform::EventHotKeyID toggleId{platform::fourCharCode("OVRL"), 1};

TEST_F(HotKeyTest, EachPressTogglesTheOverlayWithOneSyncPass) {
    launchReady();

    pressHotKey();
    EXPECT_THAT(log(), ElementsAreArray(syncLines(false, true, false)));
    EXPECT_FALSE(overlay().isVisible());

    pressHotKey();
    EXPECT_THAT(log(), ElementsAreArray(syncLines(true, true, false)));
    EXPECT_TRUE(overlay().isVisible());
}

// Command alone, one modifier too many, and the next key code must each be ignored; running to
// idle first lets any work they started finish before the log is read.
TEST_F(HotKeyTest, OnlyCommandOptionGToggles) {
    launchReady();
    headless::pressKeys(platform::virtualKeyG, platform::cmdKey);
    headless::pressKeys(platform::virtualKeyG,
                        platform::cmdKey | platform::optionKey | platform::shiftKey);
    headless::pressKeys(platform::virtualKeyG + 1, platform::cmdKey | platform::optionKey);
    headless::runUntilIdle();
    EXPECT_THAT(log(), IsEmpty());
    EXPECT_TRUE(overlay().isVisible());
}

TEST_F(HotKeyTest, PressBeforeTheCameraIsReadyIsHandledButChangesNothing) {
    headless::setAuthorizationStatus(platform::authorizationStatusDenied);
    launch();
    // Called on its own to drop what launch logged, so the check below sees only what the press
    // logged.
    log();
    EXPECT_EQ(headless::sendHotKeyEvent(toggleId), platform::noErr);
    EXPECT_THAT(log(), IsEmpty());
}

TEST_F(HotKeyTest, OtherIdentifiersAreNotHandled) {
    launchReady();
    EXPECT_EQ(headless::sendHotKeyEvent({platform::fourCharCode("OVRL"), 2}),
              platform::eventNotHandledErr);
    EXPECT_THAT(log(), IsEmpty());
    EXPECT_TRUE(overlay().isVisible());

    // The signature is not what identifies the toggle.
    EXPECT_EQ(headless::sendHotKeyEvent({platform::fourCharCode("XXXX"), 1}), platform::noErr);
    EXPECT_FALSE(overlay().isVisible());
}

// The handler is called directly, and each call leaves exactly one of its three arguments null;
// every such call must come back not handled.
TEST_F(HotKeyTest, EventsWithoutTheirPointersAreNotHandled) {
    launchReady();
    int call = 0;
    auto* event = reinterpret_cast<platform::EventRef>(&call);
    auto* next = reinterpret_cast<platform::EventHandlerCallRef>(&call);
    EXPECT_EQ(hotKeyHandler(nullptr, event, delegate_.get()), platform::eventNotHandledErr);
    EXPECT_EQ(hotKeyHandler(next, nullptr, delegate_.get()), platform::eventNotHandledErr);
    EXPECT_EQ(hotKeyHandler(next, event, nullptr), platform::eventNotHandledErr);
    EXPECT_THAT(log(), IsEmpty());
}

// Runs for one press and for two, each from a fresh machine. While the camera is busy, every press
// flips the wish, but the overlay stays hidden and the title stays OFF. On release the overlay and
// the camera come back only if an even count left the wish on: 1 press leaves wanted false, 2
// presses leave it true.
TEST_F(HotKeyTest, PressWhileBusyFlipsTheWishButKeepsTheOverlayHidden) {
    for (const int presses : {1, 2}) {
        SCOPED_TRACE(presses);
        headless::reset();
        launchReady();
        headless::setCameraInUseByAnotherApplication(true);
        headless::runUntilIdle();
        log();

        for (int i = 0; i < presses; ++i)
            pressHotKey();
        EXPECT_FALSE(overlay().isVisible());
        EXPECT_EQ(toggleItem().title(), "Tavel: OFF");

        headless::setCameraInUseByAnotherApplication(false);
        headless::runUntilIdle();
        // Shown again on release only if the presses left the wish on.
        const bool wanted = presses % 2 == 0;
        EXPECT_EQ(overlay().isVisible(), wanted);
        EXPECT_EQ(cameraRunning(), wanted);
    }
}

TEST_F(HotKeyTest, HeldElsewhereTheProgramRunsWithoutIt) {
    headless::occupyHotKey(platform::virtualKeyG, platform::cmdKey | platform::optionKey);
    launchReady();

    pressHotKey();
    EXPECT_THAT(log(), IsEmpty());
    EXPECT_TRUE(overlay().isVisible());

    toggleItem().choose();
    EXPECT_FALSE(overlay().isVisible());
}

// pressRequestedHotKeys fires the keys the program asked for without going through the keyboard,
// so it toggles even when the key is held elsewhere.
TEST_F(HotKeyTest, ReachedWithoutTheKeyboardItTogglesLikeAPressWhetherGrantedOrNot) {
    for (const bool heldElsewhere : {false, true}) {
        SCOPED_TRACE(heldElsewhere);
        headless::reset();
        if (heldElsewhere)
            headless::occupyHotKey(platform::virtualKeyG, platform::cmdKey | platform::optionKey);
        launchReady();

        headless::pressRequestedHotKeys();
        EXPECT_THAT(log(), ElementsAreArray(syncLines(false, true, false)));
        EXPECT_FALSE(overlay().isVisible());

        headless::pressRequestedHotKeys();
        EXPECT_THAT(log(), ElementsAreArray(syncLines(true, true, false)));
        EXPECT_TRUE(overlay().isVisible());
    }
}

}  // namespace
