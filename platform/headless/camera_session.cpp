// The headless capture session: inputs, running state and frame delivery. A running session with
// a connected input delivers the machine's frame when it starts and whenever the frame changes;
// the new-frame handler is called on the machine's callback thread.

#include <algorithm>

#include "platform/headless/camera_internal.h"

namespace platform {

using headless::camera_detail::HeadlessInput;
using headless::camera_detail::HeadlessSession;
using headless::camera_detail::machine;

namespace headless::camera_detail {

void HeadlessSession::setSessionPreset(SessionPreset preset) {
    std::lock_guard lock(machine().mutex);
    preset_ = preset;
}

bool HeadlessSession::canAddInputLocked(const CaptureDeviceInput& input) const {
    if (machine().sessionRefusesInput)
        return false;
    const auto* ours = dynamic_cast<const HeadlessInput*>(&input);
    if (!ours || !ours->device()->connected)
        return false;
    // A device serves a session through one input only.
    return std::none_of(inputs_.begin(), inputs_.end(),
                        [&](const auto& added) { return added->device() == ours->device(); });
}

bool HeadlessSession::canAddInput(const CaptureDeviceInput& input) const {
    std::lock_guard lock(machine().mutex);
    return canAddInputLocked(input);
}

void HeadlessSession::addInput(std::shared_ptr<CaptureDeviceInput> input) {
    std::lock_guard lock(machine().mutex);
    // An input the session cannot take is not added (the real framework raises an exception).
    if (!input || !canAddInputLocked(*input))
        return;
    inputs_.push_back(std::static_pointer_cast<HeadlessInput>(std::move(input)));
}

bool HeadlessSession::isRunning() const {
    std::lock_guard lock(machine().mutex);
    return running_;
}

void HeadlessSession::startRunning() {
    std::unique_lock lock(machine().mutex);
    // The wait gives the lock back: the session answers everything else meanwhile.
    machine().startsReleased.wait(lock, [] { return !machine().sessionStartHangs; });
    if (running_)
        return;
    running_ = true;
    deliverLocked();
}

void HeadlessSession::stopRunning() {
    std::lock_guard lock(machine().mutex);
    running_ = false;
}

std::shared_ptr<const VideoFrame> HeadlessSession::latestFrame() const {
    std::lock_guard lock(machine().mutex);
    return latest_;
}

void HeadlessSession::setNewFrameHandler(std::function<void()> handler) {
    auto replacement = std::make_shared<std::function<void()>>(std::move(handler));
    std::unique_lock lock(machine().mutex);
    // The previous handler is not running, and is never called again, once this returns.
    const auto self = std::this_thread::get_id();
    handlerReturned_.wait(lock, [&] { return !handlerCaller_ || *handlerCaller_ == self; });
    std::swap(handler_, replacement);
    lock.unlock();
    // `replacement`, now the previous handler, is released here, without the lock.
}

void HeadlessSession::deliverLocked() {
    auto& camera = machine();
    if (!running_ || !camera.frame)
        return;
    const bool connected = std::any_of(inputs_.begin(), inputs_.end(), [](const auto& input) {
        return input->device()->connected;
    });
    if (!connected)
        return;
    latest_ = camera.frame;
    std::weak_ptr<HeadlessSession> weak = weak_from_this();
    camera.callbacks->post([weak] {
        if (auto session = weak.lock())
            session->callFrameHandler();
    });
}

void HeadlessSession::callFrameHandler() {
    std::shared_ptr<std::function<void()>> handler;
    {
        std::lock_guard lock(machine().mutex);
        if (!handler_ || !*handler_)
            return;
        handler = handler_;
        handlerCaller_ = std::this_thread::get_id();
    }
    (*handler)();
    handler.reset();  // the session's reference is the one left, so it is released there
    std::lock_guard lock(machine().mutex);
    handlerCaller_.reset();
    handlerReturned_.notify_all();
}

}  // namespace headless::camera_detail

std::shared_ptr<CaptureSession> makeCaptureSession() {
    auto session = std::make_shared<HeadlessSession>();
    std::lock_guard lock(machine().mutex);
    machine().sessions.push_back(session);
    return session;
}

}  // namespace platform
