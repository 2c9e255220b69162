#include "platform/linux/camera/camera_preparation.h"

#include "platform/linux/camera/camera_portal.h"
#include "platform/linux/camera/capture_session.h"
#include "platform/linux/camera/device_monitor.h"
#include "platform/linux/camera/gst_setup.h"

namespace platform::gst {

void prepareCamera() {
    ensureGstreamer();
    // The status first: it opens the portal's PipeWire connection, which the device providers
    // then use. Without one (the user has not allowed the camera yet) they wait: providers
    // started now would never see the cameras the user's answer makes reachable.
    CameraPortal* portal = CameraPortal::instance();
    if (portal) {
        portal->prepareAuthorizationStatus();
    }
    if (!portal || portal->remoteOpen()) {
        firstVideoSource();
    }
    loadPipelineElements();
}

}  // namespace platform::gst
