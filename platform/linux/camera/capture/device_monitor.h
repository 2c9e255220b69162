#pragma once

#include <gst/gst.h>

#include <functional>
#include <memory>

#include "platform/linux/camera/capture/gst_ptr.h"

namespace platform::gst {

// The first video source of GStreamer's device providers, highest rank first and skipping those
// another provider hides (PipeWire hides V4L2, whose cameras it serves itself); null when there
// is none. The providers run from first use until the process ends: stopping PipeWire's has
// crashed inside its thread.
//
// GstDeviceMonitor would do the same, but it checks every device's caps against its filter, and
// PipeWire lists each application's camera stream as a device without caps: each stream that
// starts or stops then prints two GStreamer-CRITICAL lines into the program's diagnostic log.
ObjectPtr<GstDevice> firstVideoSource();

// Follows one camera across unplugging and replugging: calls `removed` on the backend thread when
// its provider reports it gone, and `returned` with the new device object when the same camera
// (same PipeWire node name or device node) is offered again. The subscription lasts while the
// returned token is held.
std::shared_ptr<void> followDevice(GstDevice* device, std::function<void()> removed,
                                   std::function<void(ObjectPtr<GstDevice>)> returned);

}  // namespace platform::gst
