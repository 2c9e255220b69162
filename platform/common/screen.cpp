/*
 * Screen's static queries go straight to the desktop backend, which answers for the running
 * platform.
 */
#include "platform/backend.h"
#include "platform/desktop.h"

namespace platform {

std::optional<Screen> Screen::mainScreen() {
    return backend::desktop().mainScreen();
}

std::vector<Screen> Screen::screens() {
    return backend::desktop().screens();
}

}  // namespace platform
