#pragma once

#include <gst/gst.h>

#include <vector>

#include "platform/linux/camera/capture/camera_mode.h"
#include "platform/linux/camera/capture/gst_ptr.h"

namespace platform::gst {

// Every mode the caps offer that this program can show: uncompressed video and MJPEG, one entry
// per format, size and rate. A range of sizes or rates stands for its value nearest 1280x720 at
// 30 a second; other encodings (H.264 and the like) are left out.
std::vector<CameraMode> cameraModes(const GstCaps* caps);

// Fixed caps asking the camera for exactly `mode`.
MiniObjectPtr<GstCaps> capsFor(const CameraMode& mode);

}  // namespace platform::gst
