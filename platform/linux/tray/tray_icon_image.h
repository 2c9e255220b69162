#pragma once

#include <QColor>
#include <QIcon>
#include <memory>
#include <optional>

#include "platform/desktop.h"

namespace platform::linux_desktop {

// Whether a status button's image is the symbol of the denied camera.
bool showsCameraDenied(const std::shared_ptr<Image>& image);

// The icon the tray shows for a status button's image, drawn afresh at every size asked for, so
// it is sharp on dense screens. A template image and the system symbols are drawn from their
// shape: in `panelForeground` where the tray announces it, otherwise light inside a dark
// outline, which reads on dark and light panels alike. No image at all shows our camera, so the
// tray entry is never blank. For trays that look icons up by name, the icon is named after a
// symbolic icon of the freedesktop themes, with these pixels as the fallback.
QIcon trayIcon(const std::shared_ptr<Image>& image, std::optional<QColor> panelForeground);

}  // namespace platform::linux_desktop
