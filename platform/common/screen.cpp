#include "platform/backend.h"
#include "platform/desktop.h"

namespace platform {

std::optional<Screen> Screen::mainScreen() {
    return backend::mainScreen();
}

std::vector<Screen> Screen::screens() {
    return backend::screens();
}

}  // namespace platform
