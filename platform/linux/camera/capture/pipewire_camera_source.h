#pragma once

#include <gst/gst.h>

#include <string>

#include "platform/linux/camera/capture/camera_mode.h"
#include "platform/linux/camera/capture/gst_ptr.h"

namespace platform::gst {

// The source element of a PipeWire camera: our own PipeWire stream (see
// pipewire_camera_stream.h) feeding an appsrc that sends `mode`'s caps, in one bin. The stream
// runs from READY to PAUSED on until PAUSED to READY, so the pipeline around it starts and stops
// it as it would any camera. Null when PipeWire cannot carry the mode.
ObjectPtr<GstElement> makePipeWireCameraSource(const std::string& nodeName, const CameraMode& mode);

}  // namespace platform::gst
