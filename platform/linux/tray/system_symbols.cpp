#include "platform/linux/tray/system_symbols.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <array>
#include <string_view>
#include <vector>

#include "platform/linux/qt_application.h"
#include "platform/linux/tray/glyphs.h"
#include "platform/linux/tray/image_conversion.h"

namespace platform::linux_desktop {

namespace {

struct Symbol {
    std::string_view name;
    // Freedesktop icon names to try in the user's icon theme, best first.
    std::array<const char*, 3> themeNames;
    QImage (*fallback)(int size, QColor color);
};

const std::array<Symbol, 2> symbols{{
    {"camera.on.rectangle.fill",
     {"camera-web-symbolic", "camera-video-symbolic", "camera-web"},
     cameraGlyph},
    {"camera.badge.exclamationmark",
     {"camera-disabled-symbolic", "camera-hardware-disabled-symbolic", "dialog-warning"},
     cameraWarningGlyph},
}};

// Menu-bar symbols are 18 points; drawn at twice that for dense screens.
constexpr int pointSize = 18;
constexpr int pixelSize = 2 * pointSize;

QImage themed(const Symbol& symbol) {
    for (const char* name : symbol.themeNames) {
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (icon.isNull())
            continue;
        QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        icon.paint(&painter, image.rect());
        painter.end();
        return image;
    }
    return symbol.fallback(pixelSize, Qt::black);
}

}  // namespace

std::shared_ptr<Image> systemSymbolImage(const std::string& name,
                                         const std::string& accessibilityDescription) {
    application();
    for (const auto& symbol : symbols) {
        if (symbol.name != name)
            continue;
        auto image = toImage(themed(symbol));
        image->setSize({pointSize, pointSize});
        // Like the menu bar's own symbols, drawn in the panel's colour from their shape alone.
        image->setTemplate(true);
        image->setSymbol(name, accessibilityDescription);
        return image;
    }
    return nullptr;
}

}  // namespace platform::linux_desktop
