#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/camera.h"
#include "platform/linux/camera/capture/backend_thread.h"
#include "platform/linux/camera/capture/device_monitor.h"
#include "platform/linux/camera/capture/device_properties.h"
#include "platform/linux/camera/permission/camera_portal.h"

// Where the desktop offers a camera portal, the user's answer kept by the portal decides, and the
// portal asks. Elsewhere there is no camera permission of its own: what decides is whether the
// user may open the camera's device node. Only a node that refuses us for lack of permission
// means "denied"; a missing camera, a PipeWire camera the server showed us, or any other
// failure to open is "authorized" and left to the capture pipeline to report.
namespace platform {
namespace {

bool permissionRefused(const std::string& path) {
    // A brief probe: other instances' busy watches ignore it.
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EACCES || errno == EPERM;
}

}  // namespace

int authorizationStatusForMediaType(MediaType) {
    if (gst::CameraPortal* portal = gst::CameraPortal::instance()) {
        return portal->authorizationStatus();
    }
    gst::ObjectPtr<GstDevice> device = gst::firstVideoSource();
    std::optional<std::string> path = device ? gst::deviceNodePath(device.get()) : std::nullopt;
    return path && permissionRefused(*path) ? authorizationStatusDenied
                                            : authorizationStatusAuthorized;
}

void requestAccessForMediaType(MediaType type, std::function<void(bool granted)> completion) {
    if (gst::CameraPortal* portal = gst::CameraPortal::instance()) {
        portal->requestAccess(std::move(completion));
        return;
    }
    // There is nobody to ask: the answer is what the status says, given on the backend thread.
    gst::backendQueue().post([type, completion = std::move(completion)] {
        completion(authorizationStatusForMediaType(type) == authorizationStatusAuthorized);
    });
}

}  // namespace platform
