#pragma once

#include <gst/gst.h>

#include <optional>
#include <string>

namespace platform::gst {

// The device node a device is opened through (V4L2 cameras name theirs), if any.
std::optional<std::string> deviceNodePath(GstDevice* device);

// The PipeWire node name of a camera that PipeWire's device provider offers: a camera that
// vanishes and returns comes back as a new node under the same name.
std::optional<std::string> pipewireNodeName(GstDevice* device);

// What stays the same when a camera is unplugged and plugged in again: its PipeWire node name, or
// else its device node; empty when it has neither.
std::string deviceIdentity(GstDevice* device);

}  // namespace platform::gst
