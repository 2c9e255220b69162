/*
 * Checks that shortcutTrigger turns a key code and modifier mask into a trigger string, with the
 * modifiers first in a fixed order, or into no trigger at all.
 */
#include "platform/linux/portal/shortcut_trigger.h"

#include <gtest/gtest.h>

#include "platform/hotkeys.h"

namespace platform::linux_desktop {
namespace {

TEST(ShortcutTriggerTest, NamesModifiersThenTheKeysymOfTheKey) {
    const struct {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        std::optional<std::string> trigger;
    } cases[] = {
        {virtualKeyG, cmdKey | optionKey, "LOGO+ALT+g"},
        {virtualKeyG, 0, "g"},
        {49, controlKey | shiftKey, "CTRL+SHIFT+space"},
        {24, cmdKey | controlKey | optionKey | shiftKey, "LOGO+CTRL+ALT+SHIFT+equal"},
        {10, cmdKey, std::nullopt},
        {virtualKeyG, cmdKey | 0x400, std::nullopt},
    };
    // Modifiers always come out in the order LOGO, CTRL, ALT, SHIFT, whatever order the mask was
    // built in. Key code 10, or 0x400 added to cmdKey, gives nullopt rather than a partial string.
    for (const auto& c : cases)
        EXPECT_EQ(shortcutTrigger(c.keyCode, c.modifiers), c.trigger) << c.keyCode;
}

}  // namespace
}  // namespace platform::linux_desktop
