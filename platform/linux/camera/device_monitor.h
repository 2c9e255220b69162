#pragma once

#include <gst/gst.h>

#include <functional>
#include <memory>

#include "platform/linux/camera/gst_ptr.h"

namespace platform::gst {

// The first video source of a GstDeviceMonitor that runs from first use until the process ends
// (stopping one has crashed inside PipeWire's thread); null when there is none.
ObjectPtr<GstDevice> firstVideoSource();

// Calls `handler` on the backend thread when the monitor reports `device` gone. The
// subscription lasts while the returned token is held.
std::shared_ptr<void> onDeviceRemoved(GstDevice* device, std::function<void()> handler);

}  // namespace platform::gst
