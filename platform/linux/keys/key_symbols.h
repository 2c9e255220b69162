#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

// The hot-key service speaks in virtual key codes of the ANSI keyboard and modifier bits of the
// event manager; X speaks in keysyms and modifier masks.
namespace platform::linux_desktop {

// The keysym of the key's unshifted symbol, for the letter, digit, punctuation and space keys.
std::optional<xcb_keysym_t> keysymForVirtualKey(std::uint32_t virtualKey);

// Command is Super (Mod4) and Option is Alt (Mod1), as on keyboards made for Linux. Empty when
// the modifiers hold bits X has no counterpart for.
std::optional<std::uint16_t> xModifiersFor(std::uint32_t modifiers);

}  // namespace platform::linux_desktop
