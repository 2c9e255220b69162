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

// The badge of the denied camera, over the camera's lower right corner, with a transparent ring
// around it.
constexpr QPointF badgeCentre(27, 27);
constexpr double badgeRadius = 7.5;
constexpr double badgeRingRadius = 9;

QPainterPath badgeMark() {
    QPainterPath mark;
    mark.addRoundedRect(QRectF(25.75, 21, 2.5, 7.5), 1, 1);
    mark.addEllipse(QPointF(27, 31.5), 1.4, 1.4);
    return mark;
}

QPainterPath circle(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

}  // namespace

QImage cameraGlyph(int size, QColor color) {
    return trayCameraGlyph(size, {color, std::nullopt}, false);
}

QImage cameraWarningGlyph(int size, QColor color) {
    const QPainterPath badge = circle(badgeCentre, badgeRadius).subtracted(badgeMark());
    QImage image = blank(size);
    paint(image, cameraPath().subtracted(circle(badgeCentre, badgeRingRadius)).united(badge),
          color);
    return image;
}

QImage trayCameraGlyph(int size, TrayGlyphColors colors, bool denied) {
    const QColor badgeColor(232, 59, 48);
    const QColor markColor(255, 255, 255);
    QPainterPath camera = cameraPath();
    if (denied)
        camera = camera.subtracted(circle(badgeCentre, badgeRingRadius));
    QImage image = blank(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 36.0, size / 36.0);
    if (colors.outline) {
        // About 1.5 pixels at the usual 22-pixel tray size, and as much more at larger ones.
        QPen pen(*colors.outline, 5.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.strokePath(camera, pen);
        if (denied)
            painter.strokePath(circle(badgeCentre, badgeRadius), pen);
    }
    painter.fillPath(camera, colors.body);
    if (denied) {
        painter.fillPath(circle(badgeCentre, badgeRadius), badgeColor);
        painter.fillPath(badgeMark(), markColor);
    }
    return image;
}

}  // namespace platform::linux_desktop
