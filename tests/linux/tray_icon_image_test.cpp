/*
 * Tests the tray icon built by trayIcon from an optional Image and an optional announced panel
 * colour. Each case is checked twice: by the icon's theme name, and by rendering the icon and
 * sorting its fully opaque pixels into light, dark, red and other colours. The test sources are a
 * missing image, two symbol images and the camera glyph as a template file. A second test checks
 * that painting at device pixel ratio 2 matches a pixmap taken directly at twice the size.
 */
#include "platform/linux/tray/tray_icon_image.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/tray/glyphs.h"
#include "platform/linux/tray/image_conversion.h"

namespace platform::linux_desktop {
namespace {

std::shared_ptr<Image> symbol(const std::string& name) {
    // A one-pixel transparent image whose meaning comes only from its symbol name and template
    // flag.
    auto image = std::make_shared<Image>(1, 1, std::vector<std::uint8_t>(4, 0));
    image->setSymbol(name, "");
    image->setTemplate(true);
    return image;
}

// The status icon file: a black camera on transparent, four pixels a point, as a template.
std::shared_ptr<Image> iconFile() {
    auto image = toImage(cameraGlyph(72, Qt::black));
    image->setSize({18, 18});
    image->setTemplate(true);
    return image;
}

struct Colours {
    bool light = false;
    bool dark = false;
    bool red = false;
    std::vector<QRgb> others;
};

// The opaque pixels of the icon at `size`, sorted by kind.
Colours colours(const QIcon& icon, int size, std::optional<QColor> foreground) {
    Colours found;
    // Converts to ARGB32 so that each pixel's colour and alpha are read the same way, whatever
    // format the pixmap came in.
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Partly transparent pixels are skipped, so antialiased edges never count as a colour.
            if (c.alpha() < 255)
                continue;
            if (c.red() >= 230 && c.green() >= 230 && c.blue() >= 230)
                found.light = true;
            else if (c.red() <= 40 && c.green() <= 40 && c.blue() <= 40)
                found.dark = true;
            else if (c.red() >= 200 && c.green() <= 80 && c.blue() <= 80)
                found.red = true;
            // Where the badge's white mark meets its red.
            else if (c.red() >= 200 && std::abs(c.green() - c.blue()) <= 30)
                continue;
            else if (!foreground || c.rgb() != foreground->rgb())
                found.others.push_back(c.rgb());
        }
    }
    return found;
}

TEST(TrayIconImageTest, EachImageHasItsLookWithAndWithoutAnnouncedColours) {
    const QColor announced(255, 200, 0);
    const struct {
        const char* name;
        std::shared_ptr<Image> image;
        bool denied;
    } images[] = {
        {"no image", nullptr, false},
        {"camera symbol", symbol("camera.on.rectangle.fill"), false},
        {"icon file", iconFile(), false},
        {"denied symbol", symbol("camera.badge.exclamationmark"), true},
    };
    for (const auto& c : images) {
        SCOPED_TRACE(c.name);
        // With no announced colour, the image is still drawn; only its theme name and colours are
        // checked.
        const QIcon unknown = trayIcon(c.image, std::nullopt);
        // The name depends only on whether the symbol means denied. A missing image and the icon
        // file get the same name as the camera symbol.
        EXPECT_EQ(unknown.name(), c.denied ? "camera-disabled-symbolic" : "camera-web-symbolic");
        // A light glyph inside a dark outline, for panels of any colour.
        const Colours plain = colours(unknown, 44, std::nullopt);
        EXPECT_TRUE(plain.light);
        EXPECT_TRUE(plain.dark);
        EXPECT_EQ(plain.red, c.denied);
        // In the panel's colour, the badge keeping its own.
        const Colours tinted = colours(trayIcon(c.image, announced), 44, announced);
        // Once tinted, no dark outline is left, and every opaque pixel outside the badge is
        // exactly the announced colour.
        EXPECT_FALSE(tinted.dark);
        EXPECT_EQ(tinted.red, c.denied);
        EXPECT_EQ(tinted.light, c.denied) << "only the badge's mark is white";
        EXPECT_TRUE(tinted.others.empty());
    }
}

TEST(TrayIconImageTest, IsDrawnAtTheScreensDensity) {
    // Covers both the built-in look with no image and the icon file.
    for (const auto& image : {std::shared_ptr<Image>(), iconFile()}) {
        const QIcon icon = trayIcon(image, std::nullopt);
        QImage dense(44, 44, QImage::Format_ARGB32_Premultiplied);
        dense.setDevicePixelRatio(2);
        dense.fill(Qt::transparent);
        QPainter painter(&dense);
        // A 22-point rectangle on a canvas at ratio 2 covers 44 × 44 real pixels.
        icon.paint(&painter, QRect(0, 0, 22, 22));
        painter.end();
        const QImage direct =
            icon.pixmap(44, 44).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Reset to 1 so the canvas is compared with the direct pixmap as a plain 44-pixel image.
        dense.setDevicePixelRatio(1);
        EXPECT_EQ(dense, direct) << "a 22-point icon on a 2x screen is drawn at 44 pixels";
    }
}

}  // namespace
}  // namespace platform::linux_desktop
