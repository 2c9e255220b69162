#include "platform/linux/tray/glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace platform::linux_desktop {

namespace {

QImage blank(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A camera body with a viewfinder hump and a lens cut out of it, in a 36-unit square.
QPainterPath cameraPath() {
    QPainterPath body;
    body.addRoundedRect(QRectF(3, 10, 30, 20), 4, 4);
    QPainterPath hump;
    hump.addRoundedRect(QRectF(12, 6, 12, 6), 2, 2);
    QPainterPath lens;
    lens.addEllipse(QPointF(18, 20), 6.5, 6.5);
    QPainterPath pupil;
    pupil.addEllipse(QPointF(18, 20), 3.5, 3.5);
    return body.united(hump).subtracted(lens).united(pupil);
}

void paint(QImage& image, const QPainterPath& path, QColor color) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(image.width() / 36.0, image.height() / 36.0);
    painter.fillPath(path, color);
}

}  // namespace

QImage cameraGlyph(int size, QColor color) {
    QImage image = blank(size);
    paint(image, cameraPath(), color);
    return image;
}

QImage cameraWarningGlyph(int size, QColor color) {
    // The badge sits over the camera's lower right corner with a transparent ring around it.
    QPainterPath ring;
    ring.addEllipse(QPointF(27, 27), 9, 9);
    QPainterPath badge;
    badge.addEllipse(QPointF(27, 27), 7.5, 7.5);
    QPainterPath mark;
    mark.addRoundedRect(QRectF(25.75, 21, 2.5, 7.5), 1, 1);
    mark.addEllipse(QPointF(27, 31.5), 1.4, 1.4);
    QImage image = blank(size);
    paint(image, cameraPath().subtracted(ring).united(badge.subtracted(mark)), color);
    return image;
}

}  // namespace platform::linux_desktop
