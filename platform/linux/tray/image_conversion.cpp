/*
 * Converts images both ways between the platform's Image and Qt's premultiplied ARGB32 QImage,
 * copying the pixels each way so that neither result shares memory with its source.
 */
#include "platform/linux/tray/image_conversion.h"

#include <QtEndian>
#include <vector>

namespace platform::linux_desktop {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRA bytes are ARGB32 words on little-endian only");

QImage toQImage(const Image& image) {
    const int width = image.pixelWidth();
    const int height = image.pixelHeight();
    // An image with a zero or negative side, or with fewer bytes than width × height × 4 (16 for
    // 2×2), gives a null QImage.
    if (width <= 0 || height <= 0 || image.pixels().size() < std::size_t(width) * height * 4)
        return {};
    // This constructor only borrows the bytes; copy() gives the result its own buffer.
    return QImage(image.pixels().data(), width, height, width * 4,
                  QImage::Format_ARGB32_Premultiplied)
        .copy();
}

// Rows of a 32-bit QImage have no padding.
std::shared_ptr<Image> toImage(const QImage& image) {
    // Converting first gives the bytes the layout Image expects, whatever the input's format.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto* bits = source.constBits();
    return std::make_shared<Image>(source.width(), source.height(),
                                   std::vector<std::uint8_t>(bits, bits + source.sizeInBytes()));
}

}  // namespace platform::linux_desktop
