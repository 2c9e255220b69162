#pragma once

#include <gst/gst.h>

#include <optional>

#include "platform/linux/camera/capture/camera_mode.h"
#include "platform/linux/camera/capture/gst_ptr.h"

namespace platform::gst {

// What the capture pipeline is made of, for one camera mode:
//
//   camera ! exactly the chosen mode [! jpegdec, for MJPEG] ! videoconvertscale
//          ! YUY2 or BGRA, at most 1280x720, square pixels ! appsink
//
// The camera is asked for the one mode chooseCameraMode picks from the modes it lists, so the
// camera's own order or a catch-all format never decides.

// The mode to capture with, chosen from the modes the device's caps list; empty when they list
// none this program can show (or none at all, as some providers do before the camera is opened).
std::optional<CameraMode> deviceMode(GstDevice* device);

// The mode to capture with, as an opened (READY) source element takes it: `chosen` (the device's
// choice) where the source accepts it, else the choice among what the source offers where it
// accepts that; empty when it accepts neither, and the camera could never be asked for a mode.
std::optional<CameraMode> sourceMode(GstElement* source, const std::optional<CameraMode>& chosen);

// Whether every element a pipeline for `mode` needs is installed.
bool recipeInstalled(const CameraMode& mode);

// Whether a pipeline for `mode` can be made here and takes that mode: its elements are installed
// and together accept the mode's caps. Made and thrown away again, without the camera.
bool recipeAccepts(const CameraMode& mode);

struct CapturePipeline {
    ObjectPtr<GstElement> pipeline;
    // The appsink, owned by the pipeline.
    GstElement* sink = nullptr;
    // Where the camera's frames leave the mode's filter, owned by the pipeline.
    GstPad* cameraPad = nullptr;
};

// The pipeline for `mode` around `source`, which it takes into its bin; empty, and the source
// left as it was, when an element is missing or a link fails.
std::optional<CapturePipeline> buildCapturePipeline(GstElement* source, const CameraMode& mode);

}  // namespace platform::gst
