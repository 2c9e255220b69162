/*
 * Creates images from pixel buffers, from decoded PNG files or from the desktop's system symbols.
 * The setters store the size, the template flag or the symbol name and then call changed().
 */
#include "platform/backend.h"
#include "platform/common/png_decoder.h"
#include "platform/desktop.h"

namespace platform {

// The point size starts equal to the pixel size, one point per pixel, until setSize changes it.
// Pixels from decodePngFile arrive as premultiplied BGRA.
Image::Image(int pixelWidth, int pixelHeight, std::vector<std::uint8_t> bgraPixels)
    : pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      pixels_(std::move(bgraPixels)),
      size_{double(pixelWidth), double(pixelHeight)} {}

std::shared_ptr<Image> Image::initWithContentsOfFile(const std::string& path) {
    auto bitmap = decodePngFile(path);
    // Any decoding failure gives nullptr: a missing or non-regular file, an unreadable PNG, or an
    // empty or oversized image.
    if (!bitmap)
        return nullptr;
    return std::make_shared<Image>(bitmap->width, bitmap->height, std::move(bitmap->pixels));
}

std::shared_ptr<Image> Image::imageWithSystemSymbolName(
    const std::string& name, const std::string& accessibilityDescription) {
    return backend::desktop().systemSymbolImage(name, accessibilityDescription);
}

void Image::setSize(Size size) {
    size_ = size;
    changed();
}

void Image::setTemplate(bool isTemplate) {
    template_ = isTemplate;
    changed();
}

void Image::setSymbol(std::string name, std::string accessibilityDescription) {
    symbolName_ = std::move(name);
    accessibilityDescription_ = std::move(accessibilityDescription);
    changed();
}

}  // namespace platform
