#pragma once

#include <QColor>
#include <QImage>
#include <optional>

// Our own drawings of the icons the program shows, so it never depends on an icon theme having
// them. Square, premultiplied ARGB, `color` on transparent.
namespace platform::linux_desktop {

QImage cameraGlyph(int size, QColor color);
// The camera with an exclamation mark badge: the camera cannot be used.
QImage cameraWarningGlyph(int size, QColor color);

// The camera as the tray shows it: `body` on transparent, drawn inside an outline of its own
// where one is given. The denied camera carries a badge in a colour of its own, which tells the
// state apart on any panel.
struct TrayGlyphColors {
    QColor body;
    std::optional<QColor> outline;
};
QImage trayCameraGlyph(int size, TrayGlyphColors colors, bool denied);

}  // namespace platform::linux_desktop
