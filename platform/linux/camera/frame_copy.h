#pragma once

#include <cstdint>

#include "platform/camera.h"

namespace platform::gst {

// Copies BGRA rows (each `sourceStride` bytes apart) into `frame`, tightly packed, with every
// alpha set to 255: a camera picture is opaque, and opaque pixels are already premultiplied
// whatever alpha the converter produced. Reuses the frame's storage when it is large enough.
void copyOpaqueBgra(const std::uint8_t* source, int sourceStride, int width, int height,
                    VideoFrame& frame);

}  // namespace platform::gst
