#include "platform/linux/tray/tray_icon_image.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <cmath>

#include "platform/linux/qt_application.h"
#include "platform/linux/tray/glyphs.h"
#include "platform/linux/tray/image_conversion.h"
#include "platform/linux/x11/x11_properties.h"

namespace platform::linux_desktop {

namespace {

constexpr double maxDensity = 4;

QImage tinted(const QImage& shape, QColor color) {
    QImage image = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

}  // namespace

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

QIcon trayIcon(const std::shared_ptr<Image>& image, QColor foreground) {
    QImage pixels = image ? toQImage(*image) : QImage();
    if (pixels.isNull())
        return QIcon(QPixmap::fromImage(cameraGlyph(36, foreground)));
    const auto [width, height] = image->size();
    const bool sized = width > 0 && height > 0;
    if (sized && (pixels.width() > width * maxDensity || pixels.height() > height * maxDensity)) {
        pixels =
            pixels.scaled(int(std::ceil(width * maxDensity)), int(std::ceil(height * maxDensity)),
                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image->isTemplate())
        pixels = tinted(pixels, foreground);
    // The image's size in points against its pixels tells its density.
    if (sized)
        pixels.setDevicePixelRatio(pixels.width() / width);
    return QIcon(QPixmap::fromImage(pixels));
}

}  // namespace platform::linux_desktop
