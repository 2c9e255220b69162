#pragma once

#include <QIcon>
#include <memory>

#include "platform/desktop.h"

namespace platform::linux_desktop {

// The icon the tray shows for a status button's image. A template image is drawn from its shape
// alone in the panel's foreground colour; no image at all shows our camera glyph, so the tray
// entry is never blank.
QIcon trayIcon(const std::shared_ptr<Image>& image);

}  // namespace platform::linux_desktop
