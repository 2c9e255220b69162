#pragma once

#include <cstdint>

#include "platform/camera.h"

namespace platform::gst {

// Copies BGRA rows (each `sourceStride` bytes apart) into `frame`, tightly packed, reusing the
// frame's storage. A camera picture is opaque, and opaque pixels are premultiplied whatever else
// they hold: when the converter's input had an alpha channel of its own (`alphaFromSource`),
// every alpha is set to 255; otherwise the converter wrote 255 already and rows are copied as
// they are.
void copyOpaqueBgra(const std::uint8_t* source, int sourceStride, int width, int height,
                    bool alphaFromSource, VideoFrame& frame);

}  // namespace platform::gst
