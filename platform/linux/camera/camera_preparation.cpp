#include "platform/linux/camera/camera_preparation.h"

#include "platform/linux/camera/camera_portal.h"
#include "platform/linux/camera/capture_session.h"
#include "platform/linux/camera/device_monitor.h"
#include "platform/linux/camera/gst_setup.h"

namespace platform::gst {

void prepareCamera() {
    ensureGstreamer();
    // Through the portal, the status and the device providers wait for the camera's first use:
    // the portal's PipeWire connection is asked for then and the providers start on it at once,
    // while providers started without it would never see the cameras the user's answer makes
    // reachable.
    if (!CameraPortal::instance()) {
        firstVideoSource();
    }
    loadPipelineElements();
}

}  // namespace platform::gst
