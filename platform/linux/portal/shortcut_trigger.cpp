/*
 * Builds a portal trigger string from a virtual key and modifier bits. It fails when either has no
 * X counterpart or the keysym has no name.
 */
#include "platform/linux/portal/shortcut_trigger.h"

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <utility>

#include "platform/linux/keys/key_symbols.h"

namespace platform::linux_desktop {

std::optional<std::string> shortcutTrigger(std::uint32_t keyCode, std::uint32_t modifiers) {
    const auto keysym = keysymForVirtualKey(keyCode);
    const auto xModifiers = xModifiersFor(modifiers);
    if (!keysym || !xModifiers)
        return std::nullopt;
    std::array<char, 64> keyName{};
    // A non-positive result means xkb has no name for this keysym.
    if (xkb_keysym_get_name(*keysym, keyName.data(), keyName.size()) <= 0)
        return std::nullopt;

    constexpr std::array<std::pair<std::uint16_t, const char*>, 4> names{{
        {XCB_MOD_MASK_4, "LOGO"},
        {XCB_MOD_MASK_CONTROL, "CTRL"},
        {XCB_MOD_MASK_1, "ALT"},
        {XCB_MOD_MASK_SHIFT, "SHIFT"},
    }};
    std::string trigger;
    // Names follow the table's order, not the order of the bits: Mod4 with Mod1 and keysym g gives
    // "LOGO+ALT+g".
    for (const auto& [mask, name] : names) {
        if (*xModifiers & mask)
            trigger.append(name).append("+");
    }
    return trigger + keyName.data();
}

}  // namespace platform::linux_desktop
