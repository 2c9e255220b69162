#pragma once

#include <cstdint>

namespace platform::linux_desktop::x11 {

// Grabs the combination on the root window; false when another program holds it. Presses reach
// the shared event manager on the main thread.
bool grabHotKey(std::uint32_t keyCode, std::uint32_t modifiers);

}  // namespace platform::linux_desktop::x11
