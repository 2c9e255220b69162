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

// Image files come from outside the program: the largest thing the program shows from a file is
// an 18-point status icon, which needs at most 72 pixels a side at 4x. Dimensions are checked
// against this limit before anything is allocated for them.
inline constexpr int maxDecodedDimension = 512;

// Empty when the file is missing, not a regular file (a FIFO or device would block or never
// end), not a PNG, truncated, corrupt or too large.
std::optional<DecodedBitmap> decodePngFile(const std::string& path);

}  // namespace platform
