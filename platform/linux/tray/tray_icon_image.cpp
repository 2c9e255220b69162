#include "platform/linux/tray/tray_icon_image.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include "platform/linux/qt_application.h"
#include "platform/linux/tray/glyphs.h"
#include "platform/linux/tray/image_conversion.h"
#include "platform/linux/x11/x11_properties.h"

namespace platform::linux_desktop {

namespace {

// The tray host announces its panel's colours (_NET_SYSTEM_TRAY_COLORS: foreground first, 16
// bits a channel); without that, the desktop palette's text colour.
QColor panelForeground() {
    if (const auto tray = selectionOwner("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber()))) {
        const auto colors = readProperty32(*tray, "_NET_SYSTEM_TRAY_COLORS");
        if (colors.size() >= 3)
            return QColor::fromRgb(int(colors[0] >> 8), int(colors[1] >> 8), int(colors[2] >> 8));
    }
    return QApplication::palette().color(QPalette::WindowText);
}

QImage tinted(const QImage& shape, QColor color) {
    QImage image = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

}  // namespace

QIcon trayIcon(const std::shared_ptr<Image>& image) {
    const QColor foreground = panelForeground();
    QImage pixels = image ? toQImage(*image) : QImage();
    if (pixels.isNull())
        return QIcon(QPixmap::fromImage(cameraGlyph(36, foreground)));
    if (image->isTemplate())
        pixels = tinted(pixels, foreground);
    // The image's size in points against its pixels tells its density.
    const double width = image->size().width;
    if (width > 0)
        pixels.setDevicePixelRatio(pixels.width() / width);
    return QIcon(QPixmap::fromImage(pixels));
}

}  // namespace platform::linux_desktop
