/*
 * Turns a status button's image into a QIcon whose engine redraws at each size it is asked for.
 * The engine keeps the source pixels of an ordinary image, scaled down once to at most maxDensity
 * pixels a point. Symbols and a missing image keep no pixels, so render() draws the camera glyph
 * instead. Template images are recoloured from their shape: tinted in the tray's foreground, or
 * light with a dark outline. Other images are only centred.
 */
#include "platform/linux/tray/tray_icon_image.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "platform/linux/tray/glyphs.h"
#include "platform/linux/tray/image_conversion.h"

namespace platform::linux_desktop {

namespace {

// A tray needs no more than this many pixels a point; a larger file is scaled down once.
constexpr double maxDensity = 4;

const QColor lightBody(244, 244, 244);
const QColor darkOutline(26, 26, 26);

// SourceIn keeps the shape's alpha and replaces every colour with `color`, so only the shape's
// coverage survives.
QImage tinted(const QImage& shape, QColor color) {
    QImage image = shape;
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

// The shape in `body`, on a copy of it in `outline` grown by `width` pixels all round.
QImage outlined(const QImage& shape, QColor body, QColor outline, int width) {
    // The result is no larger than the shape, so an outline reaching past its edge is cut off;
    // render() leaves `outline` pixels of margin for that.
    QImage image(shape.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QImage dark = tinted(shape, outline);
    for (int dy = -width; dy <= width; ++dy) {
        for (int dx = -width; dx <= width; ++dx) {
            // Stamps the dark copy at every offset inside a disc of radius `width`; for width 2
            // that is 13 offsets, so the edge thickens evenly rather than into a square.
            if (dx * dx + dy * dy <= width * width)
                painter.drawImage(dx, dy, dark);
        }
    }
    painter.drawImage(0, 0, tinted(shape, body));
    return image;
}

class TrayIconEngine : public QIconEngine {
public:
    // Symbol images leave pixels_ null, and that is what makes render() draw the glyph.
    TrayIconEngine(const std::shared_ptr<Image>& image, std::optional<QColor> foreground)
        : denied_(showsCameraDenied(image)), foreground_(foreground) {
        // Our own symbols are drawn from their outlines; other images from their pixels.
        if (image && image->symbolName().empty()) {
            pixels_ = toQImage(*image);
            template_ = image->isTemplate();
            const auto [width, height] = image->size();
            // For an image of 16 by 16 points whose file is 128 by 128 pixels, 128 exceeds 64, so
            // the pixels are cut once to 64 by 64; a zero size skips the check.
            if (width > 0 && height > 0 &&
                (pixels_.width() > width * maxDensity || pixels_.height() > height * maxDensity)) {
                pixels_ = pixels_.scaled(int(std::ceil(width * maxDensity)),
                                         int(std::ceil(height * maxDensity)), Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
            }
        }
    }

    QIconEngine* clone() const override { return new TrayIconEngine(*this); }

    // The name follows denied_ alone, so a tray that looks icons up by name shows the camera or
    // the denied camera even for other images.
    QString iconName() override {
        return denied_ ? QStringLiteral("camera-disabled-symbolic")
                       : QStringLiteral("camera-web-symbolic");
    }

    // Only hints for the tray; actualSize grants any size asked for, since render() draws at any
    // size.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {44, 44}, {48, 48}, {64, 64}};
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return QPixmap::fromImage(render(std::min(size.width(), size.height())));
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        // Renders at device pixels and tags the image with the ratio: a 22-point square at ratio 2
        // is drawn from 44 pixels, centred in a rect that is not square.
        const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        QImage image = render(int(std::lround(side * ratio)));
        image.setDevicePixelRatio(ratio);
        const QPoint origin(rect.x() + (rect.width() - side) / 2,
                            rect.y() + (rect.height() - side) / 2);
        painter->drawImage(origin, image);
    }

private:
    // A zero or negative size gives a null image rather than a drawing.
    QImage render(int size) const {
        if (size <= 0)
            return {};
        if (pixels_.isNull()) {
            const TrayGlyphColors colors = foreground_ ? TrayGlyphColors{*foreground_, std::nullopt}
                                                       : TrayGlyphColors{lightBody, darkOutline};
            return trayCameraGlyph(size, colors, denied_);
        }
        // The image fills the square along its longer side, centred along the other, with room
        // for the outline.
        const int outline =
            foreground_ || !template_ ? 0 : std::max(1, int(std::lround(size / 16.0)));
        const QImage scaled = pixels_.scaled(size - 2 * outline, size - 2 * outline,
                                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QImage shape(size, size, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter(&shape).drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2,
                                   scaled);
        // Ordinary images keep their own colours.
        if (!template_)
            return shape;
        if (foreground_)
            return tinted(shape, *foreground_);
        return outlined(shape, lightBody, darkOutline, outline);
    }

    bool denied_;
    std::optional<QColor> foreground_;
    QImage pixels_;
    bool template_ = false;
};

}  // namespace

bool showsCameraDenied(const std::shared_ptr<Image>& image) {
    // The denied state is known only by this symbol name; any other image, or none, counts as not
    // denied.
    return image && image->symbolName() == "camera.badge.exclamationmark";
}

QIcon trayIcon(const std::shared_ptr<Image>& image, std::optional<QColor> panelForeground) {
    return QIcon(new TrayIconEngine(image, panelForeground));
}

}  // namespace platform::linux_desktop
