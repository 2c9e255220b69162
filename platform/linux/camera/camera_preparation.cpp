#include "platform/linux/camera/camera_preparation.h"

#include "platform/linux/camera/camera_portal.h"
#include "platform/linux/camera/capture_session.h"
#include "platform/linux/camera/device_monitor.h"
#include "platform/linux/camera/gst_setup.h"

namespace platform::gst {

void prepareCamera() {
    ensureGstreamer();
    // Through the portal, the device providers are left to the camera's first use, once the
    // user has allowed it: providers started before, without the portal's connection, would
    // never see the cameras the answer makes reachable.
    if (CameraPortal* portal = CameraPortal::instance()) {
        portal->prepareAuthorizationStatus();
    } else {
        firstVideoSource();
    }
    loadPipelineElements();
}

}  // namespace platform::gst
