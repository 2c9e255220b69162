#pragma once

#include <cstdint>

namespace platform::linux_desktop {

// Asks the desktop's global-shortcuts portal to bind the combination (an event manager key code
// and modifiers) for this program. False when the session bus offers no such portal. The user's
// answer comes later: if they decline, the program simply has no hot key. Each activation reaches
// the event manager like a grabbed key's press, on the main thread. Main thread, once the Qt
// application exists.
bool bindGlobalShortcut(std::uint32_t keyCode, std::uint32_t modifiers);

}  // namespace platform::linux_desktop
