/*
 * Table tests for the Linux key mapping. Virtual key codes map to X keysyms, with no keysym for
 * codes outside the table. Command, Option, Control and Shift map to X modifier masks.
 */
#include "platform/linux/keys/key_symbols.h"

#include <gtest/gtest.h>

#include "platform/hotkeys.h"

namespace platform::linux_desktop {
namespace {

TEST(KeySymbolsTest, VirtualKeysNameTheKeysOfTheAnsiLayout) {
    const struct {
        std::uint32_t virtualKey;
        std::optional<xcb_keysym_t> keysym;
    } cases[] = {
        {virtualKeyG, 'g'}, {0, 'a'},  {12, 'q'},          {18, '1'},
        {29, '0'},          {49, ' '}, {10, std::nullopt}, {200, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keysymForVirtualKey(c.virtualKey), c.keysym) << c.virtualKey;
}

// No modifiers give mask 0, not an empty result. A bit with no X counterpart makes the whole
// mapping empty, even next to Command.
TEST(KeySymbolsTest, CommandIsSuperAndOptionIsAlt) {
    const struct {
        std::uint32_t modifiers;
        std::optional<std::uint16_t> mask;
    } cases[] = {
        {0, 0},
        {cmdKey | optionKey, XCB_MOD_MASK_4 | XCB_MOD_MASK_1},
        {controlKey | shiftKey, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT},
        // Bits X has no counterpart for (caps lock, say) cannot be grabbed faithfully.
        {cmdKey | 0x400, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xModifiersFor(c.modifiers), c.mask) << c.modifiers;
}

}  // namespace
}  // namespace platform::linux_desktop
