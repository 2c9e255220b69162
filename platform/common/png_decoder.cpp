/*
 * Decodes a PNG file into premultiplied BGRA pixels using libpng's simplified API. openRegularFile
 * opens the path without blocking and keeps only regular files. decodePngFile reads the header,
 * rejects empty or oversized images before allocating anything, decodes into a tightly packed
 * buffer, then premultiplies each pixel's colour by its alpha.
 */
#include "platform/common/png_decoder.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace platform {

namespace {

struct FileCloser {
    // fclose also closes the descriptor that fdopen handed to the stream.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opening a FIFO for reading waits for a writer, and a device may never end: the file is opened
// without waiting and kept only when it is a regular file.
File openRegularFile(const std::string& path) {
    // O_NOCTTY stops a terminal device from becoming the controlling terminal during the open;
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // If fdopen fails, no stream owns the descriptor, so it is closed here.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return File(file);
}

}  // namespace

std::optional<DecodedBitmap> decodePngFile(const std::string& path) {
    const File file = openRegularFile(path);
    if (!file)
        return std::nullopt;
    png_image image;
    // The simplified API needs a zeroed png_image with version set before begin_read.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, file.get()))
        return std::nullopt;
    // Checking the header's size first limits the buffer to maxDecodedDimension squared times four
    // bytes.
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
    // A row stride of 0 asks for tightly packed rows, matching the size given by PNG_IMAGE_SIZE.
    if (!png_image_finish_read(&image, nullptr, bitmap.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    for (std::size_t i = 0; i < bitmap.pixels.size(); i += 4) {
        const unsigned alpha = bitmap.pixels[i + 3];
        for (int c = 0; c < 3; ++c) {
            // Premultiplies with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100, and
            // alpha 255 leaves each value unchanged.
            bitmap.pixels[i + c] = std::uint8_t((bitmap.pixels[i + c] * alpha + 127) / 255);
        }
    }
    return bitmap;
}

}  // namespace platform
