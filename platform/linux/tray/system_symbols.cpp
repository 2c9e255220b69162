#include "platform/linux/tray/system_symbols.h"

#include <array>
#include <string_view>

#include "platform/linux/application/qt_application.h"
#include "platform/linux/tray/glyphs.h"
#include "platform/linux/tray/image_conversion.h"

namespace platform::linux_desktop {

namespace {

struct Symbol {
    std::string_view name;
    QImage (*draw)(int size, QColor color);
};

const std::array<Symbol, 2> symbols{{
    {"camera.on.rectangle.fill", cameraGlyph},
    {"camera.badge.exclamationmark", cameraWarningGlyph},
}};

// Menu-bar symbols are 18 points; drawn at twice that for dense screens.
constexpr int pointSize = 18;
constexpr int pixelSize = 2 * pointSize;

}  // namespace

std::shared_ptr<Image> systemSymbolImage(const std::string& name,
                                         const std::string& accessibilityDescription) {
    application();
    for (const auto& symbol : symbols) {
        if (symbol.name != name)
            continue;
        auto image = toImage(symbol.draw(pixelSize, Qt::black));
        image->setSize({pointSize, pointSize});
        // Like the menu bar's own symbols, drawn in the panel's colour from their shape alone.
        image->setTemplate(true);
        image->setSymbol(name, accessibilityDescription);
        return image;
    }
    return nullptr;
}

}  // namespace platform::linux_desktop
