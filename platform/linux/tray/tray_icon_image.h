#pragma once

#include <QIcon>
#include <memory>

#include "platform/desktop.h"

namespace platform::linux_desktop {

// The colour the tray draws its own icons in.
QColor panelForeground();

// The icon the tray shows for a status button's image. A template image is drawn from its shape
// alone in `foreground`; no image at all shows our camera glyph, so the tray entry is never
// blank. The pixels are scaled to at most 4x the image's size in points, so the tray never
// handles more than an icon needs.
QIcon trayIcon(const std::shared_ptr<Image>& image, QColor foreground);

}  // namespace platform::linux_desktop
