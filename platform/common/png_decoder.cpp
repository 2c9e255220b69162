#include "platform/common/png_decoder.h"

#include <png.h>

#include <cstring>

namespace platform {

std::optional<DecodedBitmap> decodePngFile(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::nullopt;
    if (image.width == 0 || image.height == 0 || image.width > maxDecodedDimension ||
        image.height > maxDecodedDimension) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_BGRA;
    DecodedBitmap bitmap;
    bitmap.width = int(image.width);
    bitmap.height = int(image.height);
    bitmap.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bitmap.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    for (std::size_t i = 0; i < bitmap.pixels.size(); i += 4) {
        const unsigned alpha = bitmap.pixels[i + 3];
        for (int c = 0; c < 3; ++c) {
            bitmap.pixels[i + c] = std::uint8_t((bitmap.pixels[i + c] * alpha + 127) / 255);
        }
    }
    return bitmap;
}

}  // namespace platform
