#pragma once

#include <memory>
#include <string>

#include "platform/desktop.h"

namespace platform::linux_desktop {

// Our drawings of the system symbols the program asks for; null for any other name.
std::shared_ptr<Image> systemSymbolImage(const std::string& name,
                                         const std::string& accessibilityDescription);

}  // namespace platform::linux_desktop
