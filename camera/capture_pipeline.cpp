/*
 * Builds the capture chain from the default camera: device, input, session, then the view and the
 * overlay window. Any failure before the session is stored ends in cameraDenied with nothing kept.
 * It then watches whether another application uses the camera and passes that to busyChanged on
 * the main queue. Only after all this does cameraReady turn true and sync start the camera and
 * show the overlay.
 */
#include <string>

#include "app/app_delegate.h"
#include "app/logp.h"
#include "overlay/overlay_window.h"
#include "overlay/tavel_view.h"
#include "platform/camera.h"
#include "platform/dispatch.h"

void AppDelegate::buildCamera() {
    auto device = platform::defaultDeviceWithMediaType(platform::MediaType::video);
    if (!device) {
        cameraDenied();
        return;
    }
    logp("B1 device=" + device->localizedName());

    std::string inputError;
    auto input = platform::makeCaptureDeviceInput(device, &inputError);
    if (!input) {
        logp("B2 input error");
        cameraDenied();
        return;
    }

    auto newSession = platform::makeCaptureSession();
    newSession->setSessionPreset(platform::SessionPreset::high);
    if (!newSession->canAddInput(*input)) {
        cameraDenied();
        return;
    }
    newSession->addInput(input);
    logp("B3 session ok");

    tavelView = std::make_shared<TavelView>(newSession);
    session = newSession;

    window = makeOverlayWindow(screenFrame(), tavelView);
    logp("B4 window made");

    deviceObservation = device->observeInUseByAnotherApplication(
        platform::keyValueObservingOptionInitial | platform::keyValueObservingOptionNew,
        [weakSelf = weak_from_this()](std::optional<bool> newValue) {
            const bool busy = newValue.value_or(false);
            platform::dispatchMainAsync([weakSelf, busy] {
                logp(std::string("KVO busy=") + (busy ? "true" : "false"));
                if (auto self = weakSelf.lock())
                    self->busyChanged(busy);
            });
        });
    logp("B5 kvo armed");

    cameraReady = true;
    sync();
    logp("B6 camera flow complete");
}

void AppDelegate::busyChanged(bool busy) {
    externalBusy = busy;
    sync();
}
