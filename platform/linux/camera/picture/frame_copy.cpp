/*
 * Copies a converted frame into a tightly packed BGRA VideoFrame, forcing alpha to 255 only when
 * the source carried alpha of its own.
 */
#include "platform/linux/camera/picture/frame_copy.h"

#include <cstring>

namespace platform::gst {

void copyOpaqueBgra(const std::uint8_t* source, int sourceStride, int width, int height,
                    bool alphaFromSource, VideoFrame& frame) {
    frame.width = width;
    frame.height = height;
    frame.stride = width * 4;
    frame.pixels.resize(static_cast<std::size_t>(frame.stride) * height);
    // Rows already packed and alpha left as is: one copy does it, e.g. width 640 with source
    // stride 2560 copies 2560 × height bytes at once.
    if (sourceStride == frame.stride && !alphaFromSource) {
        std::memcpy(frame.pixels.data(), source, frame.pixels.size());
        return;
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = frame.pixels.data() + static_cast<std::size_t>(y) * frame.stride;
        // Only `frame.stride` bytes per row are taken, so any padding past each source row is left
        // behind.
        std::memcpy(row, source + static_cast<std::size_t>(y) * sourceStride, frame.stride);
        if (alphaFromSource) {
            for (int x = 0; x < width; ++x) {
                row[4 * x + 3] = 255;
            }
        }
    }
}

}  // namespace platform::gst
