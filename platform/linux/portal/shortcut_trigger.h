#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::linux_desktop {

// The key combination in the shortcut notation of the desktop portals ("LOGO+ALT+g": modifier
// names, then the key's keysym name). Empty for a key or modifier the notation cannot name.
std::optional<std::string> shortcutTrigger(std::uint32_t keyCode, std::uint32_t modifiers);

}  // namespace platform::linux_desktop
