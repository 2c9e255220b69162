#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>
#include <spa/buffer/buffer.h>
#include <spa/pod/builder.h>

#include <optional>

#include "platform/linux/camera/capture/camera_mode.h"

namespace platform::gst {

// The camera mode as the one format a PipeWire stream accepts: its encoding, pixel format, size
// and rate, all fixed. Null when PipeWire has no name for the mode's pixel format.
const spa_pod* pipewireFormat(spa_pod_builder* builder, const CameraMode& mode);

// Whether a PipeWire stream can ask a camera for the mode.
bool pipewireCarries(const CameraMode& mode);

// Copies the frames of a PipeWire buffer out of the camera's memory into GStreamer buffers laid
// out as GStreamer lays out the mode's caps, so that the buffer goes back to the camera at once
// and the pipeline reads memory nobody takes away.
class PipeWireFrameCopier {
public:
    explicit PipeWireFrameCopier(const CameraMode& mode);

    // A new buffer holding the frame; null for a frame that is empty, marked corrupted, not
    // mapped, or smaller than its format needs.
    GstBuffer* copy(const spa_buffer& frame) const;

private:
    GstBuffer* copyPlanes(const spa_buffer& frame) const;

    // Unset for MJPEG, whose frames are copied as they are.
    std::optional<GstVideoInfo> raw_;
};

}  // namespace platform::gst
