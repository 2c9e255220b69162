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
using headless::camera_detail::machine;
using headless::camera_detail::ObservationState;

namespace {

class HeadlessObservation : public Observation {
public:
    explicit HeadlessObservation(std::shared_ptr<ObservationState> state)
        : state_(std::move(state)) {}
    // No handler call runs after this returns (unless the handler itself destroys the token).
    ~HeadlessObservation() override {
        std::unique_lock lock(machine().mutex);
        state_->active = false;
        state_->calls.waitUntilIdle(lock);
    }

private:
    std::shared_ptr<ObservationState> state_;
};

// One handler call, unless the observation has ended by then.
void callObserver(const std::shared_ptr<ObservationState>& state, bool value) {
    auto& camera = machine();
    {
        std::unique_lock lock(camera.mutex);
        if (!state->active)
            return;
        state->calls.enter();
    }
    const bool withNew = (state->options & keyValueObservingOptionNew) != 0;
    state->handler(withNew ? std::optional<bool>(value) : std::nullopt);
    std::lock_guard lock(camera.mutex);
    state->calls.leave();
}

class HeadlessInput : public CaptureDeviceInput {
public:
    explicit HeadlessInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}
    std::shared_ptr<CaptureDevice> device() const override { return device_; }

private:
    std::shared_ptr<CaptureDevice> device_;
};

}  // namespace

namespace headless::camera_detail {

CameraMachine& machine() {
    static CameraMachine* instance = [] {
        auto* made = new CameraMachine;
        made->device = std::make_shared<HeadlessDevice>(defaultCameraName);
        made->frame = std::make_shared<const VideoFrame>(asymmetricTestFrame());
        return made;
    }();
    return *instance;
}

bool HeadlessDevice::isInUseByAnotherApplication() const {
    std::lock_guard lock(machine().mutex);
    return inUse_;
}

std::unique_ptr<Observation> HeadlessDevice::observeInUseByAnotherApplication(
    int options, std::function<void(std::optional<bool>)> handler) {
    auto& camera = machine();
    auto state = std::make_shared<ObservationState>();
    state->options = options;
    state->handler = std::move(handler);
    auto token = std::make_unique<HeadlessObservation>(state);

    if ((options & keyValueObservingOptionInitial) == 0) {
        std::lock_guard lock(camera.mutex);
        observers_.push_back(state);
        return token;
    }
    // Registered on the callback thread, so the initial call comes before any change made after
    // it; and made before registration returns, as with the real framework.
    camera.callbacks->postAndWait([this, state] {
        bool value;
        {
            std::lock_guard lock(machine().mutex);
            observers_.push_back(state);
            value = inUse_;
        }
        callObserver(state, value);
    });
    return token;
}

void HeadlessDevice::setInUseLocked(bool inUse) {
    if (inUse_ == inUse)
        return;
    inUse_ = inUse;
    for (auto it = observers_.begin(); it != observers_.end();) {
        auto state = it->lock();
        if (!state || !state->active) {
            it = observers_.erase(it);
            continue;
        }
        machine().callbacks->post([state, inUse] { callObserver(state, inUse); });
        ++it;
    }
}

std::size_t HeadlessDevice::liveObserversLocked() {
    std::size_t live = 0;
    for (const auto& observer : observers_) {
        auto state = observer.lock();
        if (state && state->active)
            ++live;
    }
    return live;
}

void answerPromptLocked(bool granted, std::function<void(bool)> completion) {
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
    if (camera.authorizationStatus != authorizationStatusNotDetermined) {
        // Decided before: no prompt, the status answers.
        const bool granted = camera.authorizationStatus == authorizationStatusAuthorized;
        camera.callbacks->post([completion = std::move(completion), granted]() mutable {
            auto call = std::move(completion);  // runs once, and is released on this thread
            call(granted);
        });
        return;
    }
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
    if (camera.accessAnswer)
        headless::camera_detail::answerPromptLocked(*camera.accessAnswer, std::move(completion));
    else
        camera.awaitingAnswer.push_back(std::move(completion));
}

std::shared_ptr<CaptureDevice> defaultDeviceWithMediaType(MediaType /*type*/) {
    std::lock_guard lock(machine().mutex);
    return machine().device;
}

std::shared_ptr<CaptureDeviceInput> makeCaptureDeviceInput(std::shared_ptr<CaptureDevice> device,
                                                           std::string* error) {
    auto& camera = machine();
    std::string why;
    {
        std::lock_guard lock(camera.mutex);
        auto* ours = dynamic_cast<HeadlessDevice*>(device.get());
        if (!device) {
            why = "No device was given.";
        } else if (!ours || !ours->connected) {
            why = "Cannot use " + device->localizedName() + ": the device is not connected.";
        } else if (camera.authorizationStatus != authorizationStatusAuthorized) {
            why = "Cannot use " + device->localizedName() +
                  ": this application is not authorized to use the camera.";
        } else if (camera.inputCreationFails) {
            why = camera.inputCreationError.empty()
                      ? "Cannot use " + device->localizedName() + ": the device cannot be opened."
                      : camera.inputCreationError;
        }
    }
    if (!why.empty()) {
        if (error)
            *error = why;
        return nullptr;
    }
    return std::make_shared<HeadlessInput>(std::move(device));
}

}  // namespace platform
