/*
 * Chooses from the camera permission whether to build the camera now, ask the user first, or show
 * the denied state. The request's answer may arrive off the main thread, so it is forwarded to the
 * main queue before building or denying. The controller is held strongly by the callbacks until
 * then.
 */
#include <string>

#include "app/app_delegate.h"
#include "app/logp.h"
#include "platform/camera.h"
#include "platform/dispatch.h"

void AppDelegate::startCameraFlow() {
    switch (platform::authorizationStatusForMediaType(platform::MediaType::video)) {
        case platform::authorizationStatusNotDetermined:
            requestCamera();
            break;
        case platform::authorizationStatusAuthorized:
            logp("C0a authorized -> buildCamera");
            buildCamera();
            break;
        // Every status other than not-determined and authorized ends here.
        default:
            cameraDenied();
            break;
    }
}

void AppDelegate::requestCamera() {
    logp("C1 calling requestAccess");
    platform::requestAccessForMediaType(
        platform::MediaType::video, [self = shared_from_this()](bool granted) {
            logp(std::string("RA requestAccess callback granted=") + (granted ? "true" : "false"));
            platform::dispatchMainAsync([self, granted] {
                logp(std::string("RA-main granted=") + (granted ? "true" : "false"));
                if (granted) {
                    self->buildCamera();
                } else {
                    self->cameraDenied();
                }
            });
        });
}

// Only the icon and the menu item change; cameraReady is left alone. On the paths shown it is
// still false here, so toggle also ignores the hot key.
void AppDelegate::cameraDenied() {
    logp("CAMERA_DENIED called");
    if (statusButton) {
        statusButton->setImage(platform::Image::imageWithSystemSymbolName(
            "camera.badge.exclamationmark", "Tavelin camera denied"));
    }
    if (toggleMenuItem)
        toggleMenuItem->setEnabled(false);
}
