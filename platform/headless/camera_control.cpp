// The test's hand on the headless camera (the camera part of control.h).

#include <algorithm>

#include "platform/headless/camera_internal.h"
#include "platform/headless/control.h"

namespace platform::headless {

using camera_detail::CameraState;
using camera_detail::HeadlessDevice;
using camera_detail::HeadlessSession;
using camera_detail::machine;

namespace {

// A session from another camera throws instead of being read as headless.
const HeadlessSession& asHeadless(const CaptureSession& session) {
    const auto* ours = dynamic_cast<const HeadlessSession*>(&session);
    if (!ours)
        throw std::invalid_argument("not a session of the headless camera");
    return *ours;
}

void replaceDevice(std::shared_ptr<HeadlessDevice> device) {
    auto& camera = machine();
    // Declared before the lock, so the old device is released after the lock is dropped. It is
    // marked disconnected first, so anyone still holding it sees it gone.
    std::shared_ptr<HeadlessDevice> previous;
    std::lock_guard lock(camera.mutex);
    if (camera.device)
        camera.device->connected = false;
    previous = std::move(camera.device);
    camera.device = std::move(device);
}

}  // namespace

void resetCamera() {
    auto& camera = machine();
    // Callbacks are allowed to finish before the state they touch is reset.
    camera.callbacks->waitUntilQuiet();
    // Released without the lock: sessions and unanswered completions may own anything.
    CameraState previous;
    std::lock_guard lock(camera.mutex);
    if (camera.device)
        camera.device->connected = false;
    // Only the CameraState part is swapped with a default one. Waiters on startsReleased are then
    // woken to recheck against the cleared state.
    std::swap(static_cast<CameraState&>(camera), previous);
    camera.startsReleased.notify_all();
}

void setAuthorizationStatus(int status) {
    std::lock_guard lock(machine().mutex);
    machine().authorizationStatus = status;
}

void setAccessAnswer(bool granted) {
    auto& camera = machine();
    std::lock_guard lock(camera.mutex);
    // The answer holds for later prompts and is also given now to every prompt waiting, whose
    // completions are moved out before the list is cleared.
    camera.accessAnswer = granted;
    for (auto& completion : camera.awaitingAnswer)
        camera_detail::answerPromptLocked(granted, std::move(completion));
    camera.awaitingAnswer.clear();
}

bool permissionPromptOnScreen() {
    std::lock_guard lock(machine().mutex);
    return machine().promptOnScreen;
}

std::vector<std::string> permissionPromptsShown() {
    std::lock_guard lock(machine().mutex);
    return machine().prompts;
}

void attachCamera(const std::string& localizedName) {
    // An empty name means no camera.
    if (localizedName.empty()) {
        detachCamera();
        return;
    }
    replaceDevice(std::make_shared<HeadlessDevice>(localizedName));
}

void detachCamera() {
    replaceDevice(nullptr);
}

void setInputCreationFails(bool fails, std::string errorText) {
    std::lock_guard lock(machine().mutex);
    machine().inputCreationFails = fails;
    machine().inputCreationError = std::move(errorText);
}

void setSessionRefusesInput(bool refuses) {
    std::lock_guard lock(machine().mutex);
    machine().sessionRefusesInput = refuses;
}

void setSessionStartHangs(bool hangs) {
    std::lock_guard lock(machine().mutex);
    machine().sessionStartHangs = hangs;
    // A start held by the hang is woken to recheck the setting.
    machine().startsReleased.notify_all();
}

void setCameraInUseByAnotherApplication(bool inUse) {
    std::lock_guard lock(machine().mutex);
    if (machine().device)
        machine().device->setInUse(inUse);
}

void setCameraFrame(VideoFrame frame) {
    auto& camera = machine();
    // The frame is moved into shared storage before the lock is taken. Every current session then
    // gets it.
    auto shared = std::make_shared<const VideoFrame>(std::move(frame));
    std::lock_guard lock(camera.mutex);
    camera.frame = std::move(shared);
    for (const auto& session : camera.sessions)
        session->deliverLocked();
}

// Red rises left to right and green top to bottom, with a blue block near the top-left, so flips
// and rotations change the picture. Bytes are written in BGRA order.
VideoFrame asymmetricTestFrame(int width, int height) {
    VideoFrame frame;
    frame.width = std::max(width, 1);
    frame.height = std::max(height, 1);
    frame.stride = frame.width * 4;
    frame.pixels.resize(std::size_t(frame.stride) * std::size_t(frame.height));
    // The +1 keeps the block at least one pixel wide and tall. Width 16 gives columns 2..3, and
    // width 4 gives column 0.
    const int blockLeft = frame.width / 8, blockRight = std::max(frame.width / 4, blockLeft + 1);
    const int blockTop = frame.height / 8, blockBottom = std::max(frame.height / 4, blockTop + 1);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            auto* pixel = &frame.pixels[std::size_t(y) * std::size_t(frame.stride) + x * 4u];
            const bool block = x >= blockLeft && x < blockRight && y >= blockTop && y < blockBottom;
            // A one-pixel-wide frame has red 0 rather than dividing by zero.
            const int red = frame.width > 1 ? x * 255 / (frame.width - 1) : 0;
            const int green = frame.height > 1 ? y * 255 / (frame.height - 1) : 0;
            pixel[0] = block ? 255 : 0;                  // blue
            pixel[1] = block ? 0 : std::uint8_t(green);  // green
            pixel[2] = block ? 0 : std::uint8_t(red);    // red
            pixel[3] = 255;                              // alpha: opaque
        }
    }
    return frame;
}

void waitForCameraCallbacks() {
    machine().callbacks->waitUntilQuiet();
}

std::vector<std::shared_ptr<CaptureSession>> sessions() {
    std::lock_guard lock(machine().mutex);
    // Returns a copy taken under the lock.
    return {machine().sessions.begin(), machine().sessions.end()};
}

std::optional<SessionPreset> sessionPreset(const CaptureSession& session) {
    const auto& ours = asHeadless(session);
    std::lock_guard lock(machine().mutex);
    return ours.presetLocked();
}

std::size_t cameraObserverCount() {
    std::shared_ptr<HeadlessDevice> device;
    {
        std::lock_guard lock(machine().mutex);
        // The device is copied under the lock, and its observers are counted after the lock is
        // released.
        device = machine().device;
    }
    return device ? device->observerCount() : 0;
}

}  // namespace platform::headless
