// The headless camera framework: authorization, the permission prompt, the default device with
// its busy property, and device inputs. Framework callbacks run on the machine's callback thread.

#include <cstdio>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/headless/camera_internal.h"
#include "platform/headless/control.h"

namespace platform {

using headless::camera_detail::CameraMachine;
using headless::camera_detail::HeadlessDevice;
using headless::camera_detail::HeadlessInput;
using headless::camera_detail::machine;

namespace headless::camera_detail {

// Each CameraState makes its own HeadlessDevice, so a fresh state brings in a new device object
// rather than reusing the old one.
CameraState::CameraState()
    : device(std::make_shared<HeadlessDevice>(defaultCameraName)),
      frame(std::make_shared<const VideoFrame>(asymmetricTestFrame())) {}

CameraMachine& machine() {
    // A function-local static is initialised once, even with several threads calling first.
    static auto* instance = new CameraMachine;
    return *instance;
}

std::unique_ptr<Observation> HeadlessDevice::observeInUseByAnotherApplication(
    int options, std::function<void(std::optional<bool>)> handler) {
    std::unique_ptr<Observation> token;
    // The registration runs on the callback thread while this thread waits, which is why capturing
    // `token` and `handler` by reference is sound. The token is written there and read only after
    // postAndWait returns.
    machine().callbacks->postAndWait([&] { token = busy_->observe(options, std::move(handler)); });
    return token;
}

void HeadlessDevice::setInUse(bool inUse) {
    // The job holds its own reference to the flag, so it still works if the device is released
    // before the job runs.
    machine().callbacks->post([busy = busy_, inUse] { busy->set(inUse); });
}

void answerPromptLocked(bool granted, std::function<void(bool)> completion) {
    // Callers hold the machine lock, so the completion is posted instead of called here. It then
    // runs on the callback thread after that lock is given back.
    machine().callbacks->post([completion = std::move(completion), granted]() mutable {
        {
            auto& camera = machine();
            std::lock_guard lock(camera.mutex);
            // The user's answer decides the status; the prompt goes away.
            if (camera.authorizationStatus == authorizationStatusNotDetermined) {
                camera.authorizationStatus =
                    granted ? authorizationStatusAuthorized : authorizationStatusDenied;
            }
            camera.promptOnScreen = false;
        }
        auto call = std::move(completion);  // runs once, and is released on this thread
        call(granted);
    });
}

}  // namespace headless::camera_detail

int authorizationStatusForMediaType(MediaType /*type*/) {
    std::lock_guard lock(machine().mutex);
    return machine().authorizationStatus;
}

void requestAccessForMediaType(MediaType /*type*/, std::function<void(bool granted)> completion) {
    auto& camera = machine();
    std::lock_guard lock(camera.mutex);
    // With status authorized the completion gets true. With any other decided status, denied or
    // restricted, it gets false.
    if (camera.authorizationStatus != authorizationStatusNotDetermined) {
        // Decided before: no prompt, the status answers.
        const bool granted = camera.authorizationStatus == authorizationStatusAuthorized;
        camera.callbacks->post([completion = std::move(completion), granted]() mutable {
            auto call = std::move(completion);  // runs once, and is released on this thread
            call(granted);
        });
        return;
    }
    // Only the first request while the status is undetermined shows a prompt and records its text.
    // Later ones join the same prompt, so `prompts` grows once per prompt, not once per request.
    if (!camera.promptOnScreen) {
        const auto text = backend::infoDictionaryString("NSCameraUsageDescription");
        if (!text) {
            // What the real platform does to a program without a usage description.
            std::fprintf(stderr,
                         "This app has crashed because it attempted to access privacy-sensitive "
                         "data without a usage description. The app's Info.plist must contain an "
                         "NSCameraUsageDescription key with a string value explaining to the "
                         "user how the app uses this data.\n");
            std::abort();
        }
        camera.prompts.push_back(*text);
        camera.promptOnScreen = true;
    }
    // A scripted answer answers at once, by posting. Without one, the completion waits in
    // `awaitingAnswer` for a later answer, and the prompt stays on screen.
    if (camera.accessAnswer)
        headless::camera_detail::answerPromptLocked(*camera.accessAnswer, std::move(completion));
    else
        camera.awaitingAnswer.push_back(std::move(completion));
}

std::shared_ptr<CaptureDevice> defaultDeviceWithMediaType(MediaType /*type*/) {
    std::lock_guard lock(machine().mutex);
    return machine().device;
}

// The checks run in order and the first failing one gives the error. For example, a disconnected
// device while unauthorized reports "not connected".
std::shared_ptr<CaptureDeviceInput> makeCaptureDeviceInput(std::shared_ptr<CaptureDevice> device,
                                                           std::string* error) {
    auto& camera = machine();
    // The cast is made before the lock is taken. A null or foreign device gives a null `ours`.
    auto ours = std::dynamic_pointer_cast<HeadlessDevice>(device);
    std::string why;
    {
        std::lock_guard lock(camera.mutex);
        if (!device) {
            why = "No device was given.";
        } else if (!ours || !ours->connected) {
            // A device of another platform's type is reported the same way as a disconnected one.
            why = "Cannot use " + device->localizedName() + ": the device is not connected.";
        } else if (camera.authorizationStatus != authorizationStatusAuthorized) {
            why = "Cannot use " + device->localizedName() +
                  ": this application is not authorized to use the camera.";
        } else if (camera.inputCreationFails) {
            // An empty scripted error text falls back to the default message.
            why = camera.inputCreationError.empty()
                      ? "Cannot use " + device->localizedName() + ": the device cannot be opened."
                      : camera.inputCreationError;
        }
    }
    if (!why.empty()) {
        // `error` may be null, and then the reason is simply dropped.
        if (error)
            *error = why;
        return nullptr;
    }
    return std::make_shared<HeadlessInput>(std::move(ours));
}

}  // namespace platform
