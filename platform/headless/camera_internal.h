#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/camera.h"
#include "platform/common/busy_flag.h"
#include "platform/headless/work_queues.h"

// The headless camera's machine state, shared by the camera_*.cpp files only.
namespace platform::headless::camera_detail {

class HeadlessDevice;
class HeadlessSession;

// The camera's scriptable state; a fresh one is the default that resetCamera() goes back to.
struct CameraState {
    // The default camera attached, the asymmetric test frame.
    CameraState();
    int authorizationStatus = authorizationStatusNotDetermined;
    // The user's scripted answer; absent: the user has not answered (yet).
    std::optional<bool> accessAnswer;
    // A prompt is on screen: requests made meanwhile share it.
    bool promptOnScreen = false;
    // Completions waiting for the user's answer.
    std::vector<std::function<void(bool)>> awaitingAnswer;
    std::vector<std::string> prompts;
    std::shared_ptr<HeadlessDevice> device;
    bool inputCreationFails = false;
    std::string inputCreationError;
    bool sessionRefusesInput = false;
    bool sessionStartHangs = false;
    std::shared_ptr<const VideoFrame> frame;
    std::vector<std::shared_ptr<HeadlessSession>> sessions;
};

// One lock for the whole camera; handlers are always called without it.
struct CameraMachine : CameraState {
    std::mutex mutex;
    // The framework's own thread: access answers, busy notifications, new-frame calls, in order.
    SerialQueue* callbacks = new SerialQueue(workQueues());
    // Signalled when starts may go on.
    std::condition_variable startsReleased;
};

// Never destroyed: the callback thread may use it while the process exits.
CameraMachine& machine();

// The user answers the prompt on screen for this completion (machine lock held).
void answerPromptLocked(bool granted, std::function<void(bool)> completion);

class HeadlessDevice : public CaptureDevice {
public:
    explicit HeadlessDevice(std::string name) : name_(std::move(name)) {}
    std::string localizedName() const override { return name_; }
    bool isInUseByAnotherApplication() const override { return busy_->value(); }
    // Registered on the callback thread, so the initial value comes from there, before any change
    // made after it, and before this returns, as with the real framework.
    std::unique_ptr<Observation> observeInUseByAnotherApplication(
        int options, std::function<void(std::optional<bool>)> handler) override;

    // Changes the value on the callback thread, where the observers hear it.
    void setInUse(bool inUse);
    std::size_t observerCount() const { return busy_->observerCount(); }
    // Guarded by the machine lock.
    bool connected = true;

private:
    const std::string name_;
    const std::shared_ptr<BusyFlag> busy_ = std::make_shared<BusyFlag>();
};

class HeadlessInput : public CaptureDeviceInput {
public:
    explicit HeadlessInput(std::shared_ptr<HeadlessDevice> device) : device_(std::move(device)) {}
    const std::shared_ptr<HeadlessDevice>& device() const { return device_; }

private:
    std::shared_ptr<HeadlessDevice> device_;
};

class HeadlessSession : public CaptureSession,
                        public std::enable_shared_from_this<HeadlessSession> {
public:
    void setSessionPreset(SessionPreset preset) override;
    bool canAddInput(const CaptureDeviceInput& input) const override;
    void addInput(std::shared_ptr<CaptureDeviceInput> input) override;
    bool isRunning() const override;
    void startRunning() override;
    void stopRunning() override;
    std::shared_ptr<const VideoFrame> latestFrame() const override;
    void setNewFrameHandler(std::function<void()> handler) override;

    // Machine lock held by the caller.
    void deliverLocked();
    std::optional<SessionPreset> presetLocked() const { return preset_; }

private:
    bool canAddInputLocked(const CaptureDeviceInput& input) const;
    void callFrameHandler();

    std::optional<SessionPreset> preset_;
    // Only inputs of this platform's devices are let in.
    std::vector<std::shared_ptr<HeadlessInput>> inputs_;
    bool running_ = false;
    std::shared_ptr<const VideoFrame> latest_;
    std::shared_ptr<std::function<void()>> handler_;
    // The thread calling the handler while one does; guarded by the machine lock.
    std::optional<std::thread::id> handlerCaller_;
    std::condition_variable handlerReturned_;
};

}  // namespace platform::headless::camera_detail
