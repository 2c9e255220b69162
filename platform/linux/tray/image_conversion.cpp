#include "platform/linux/tray/image_conversion.h"

#include <QtEndian>
#include <cstring>
#include <vector>

namespace platform::linux_desktop {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRA bytes are ARGB32 words on little-endian only");

QImage toQImage(const Image& image) {
    const int width = image.pixelWidth();
    const int height = image.pixelHeight();
    const auto& pixels = image.pixels();
    if (width <= 0 || height <= 0 || pixels.size() < std::size_t(width) * height * 4)
        return {};
    QImage copy(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        std::memcpy(copy.scanLine(y), pixels.data() + std::size_t(y) * width * 4,
                    std::size_t(width) * 4);
    return copy;
}

std::shared_ptr<Image> toImage(const QImage& image) {
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = source.width();
    const int height = source.height();
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + std::size_t(y) * width * 4, source.constScanLine(y),
                    std::size_t(width) * 4);
    return std::make_shared<Image>(width, height, std::move(pixels));
}

}  // namespace platform::linux_desktop
