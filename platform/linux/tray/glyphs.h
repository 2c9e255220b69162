#pragma once

#include <QColor>
#include <QImage>

// Our own drawings of the icons the program shows, so it never depends on an icon theme having
// them. Square, premultiplied ARGB, `color` on transparent.
namespace platform::linux_desktop {

QImage cameraGlyph(int size, QColor color);
// The camera with an exclamation mark badge: the camera cannot be used.
QImage cameraWarningGlyph(int size, QColor color);

}  // namespace platform::linux_desktop
