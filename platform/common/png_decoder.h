#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct DecodedBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // premultiplied BGRA, rows top to bottom, no padding
};

// Image files come from outside the program, so dimensions are checked against this limit
// before anything is allocated for them.
inline constexpr int maxDecodedDimension = 4096;

// Empty when the file is missing, not a PNG, truncated, corrupt or too large.
std::optional<DecodedBitmap> decodePngFile(const std::string& path);

}  // namespace platform
