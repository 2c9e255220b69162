#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform::gst {

// The device node a device is opened through (V4L2 cameras name theirs), if any.
std::optional<std::string> deviceNodePath(GstDevice* device);

// The PipeWire node id of a camera that PipeWire's device provider offers.
std::optional<std::uint32_t> pipewireNodeId(GstDevice* device);

}  // namespace platform::gst
