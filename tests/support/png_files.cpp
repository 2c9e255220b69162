/*
 * Writes PNG test files. It can produce a real opaque image through libpng's simplified API, a
 * hand-built signature and IHDR chunk claiming any size, a truncated copy of a real image, or
 * arbitrary bytes.
 */
#include "support/png_files.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

void writePng(const std::string& path, int width, int height) {
    png_image image;
    // The simplified API requires a zeroed png_image with its version set. Filling the RGBA buffer
    // with 0xff gives opaque white, and a row stride of 0 means packed rows.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image), 0xff);
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) {
        throw std::runtime_error("cannot write " + path);
    }
}

void writePngHeaderOnly(const std::string& path, std::uint32_t width, std::uint32_t height) {
    auto bigEndian = [](std::vector<unsigned char>& out, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back((value >> shift) & 0xff);
    };
    std::vector<unsigned char> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 13 is the length of the IHDR data. The CRC covers the chunk type and data but not the
    // length, hence typeAt.
    bigEndian(bytes, 13);
    const std::size_t typeAt = bytes.size();
    bytes.insert(bytes.end(), {'I', 'H', 'D', 'R'});
    bigEndian(bytes, width);
    bigEndian(bytes, height);
    // The five bytes are bit depth 8, colour type 6, then compression, filter and interlace
    // methods all 0.
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    // zlib's crc32 uses the same CRC as PNG chunks, so the header is valid even though no image
    // data follows.
    bigEndian(bytes, std::uint32_t(crc32(0, bytes.data() + typeAt, uInt(bytes.size() - typeAt))));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void writeTruncatedPng(const std::string& path, int width, int height, std::size_t bytes) {
    writePng(path, width, height);
    std::ifstream in(path, std::ios::binary);
    // The whole file is read back. substr keeps the full content when bytes exceeds the file's
    // length.
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    writeText(path, content.substr(0, bytes));
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
