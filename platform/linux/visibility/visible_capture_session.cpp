/*
 * Wraps a camera session so that the camera underneath runs only while the overlay can be seen.
 * wrap builds the session, routes the camera's frames through it, and registers a visibility
 * handler that calls follow on a detached thread. startRunning, stopRunning and follow all take
 * mutex_ and set the camera from wanted_ and the current visibility. wanted_, paused_ and
 * awaitingFrame_ are atomics, so isRunning and latestFrame read them without that lock.
 */
#include "platform/linux/visibility/visible_capture_session.h"

#include <thread>

#include "platform/linux/visibility/overlay_visibility.h"

namespace platform::linux_desktop {

std::shared_ptr<CaptureSession> VisibleCaptureSession::wrap(
    std::shared_ptr<CaptureSession> camera) {
    // Built with new because the constructor is private. forwardFrames runs only after the
    // shared_ptr exists, since weak_from_this is empty before then.
    std::shared_ptr<VisibleCaptureSession> session(new VisibleCaptureSession(std::move(camera)));
    session->forwardFrames();
    // The handler holds only a weak pointer, so the process-long handler list does not keep alive
    // a session its users have dropped.
    onOverlayVisibilityChange([weak = std::weak_ptr<VisibleCaptureSession>(session)] {
        // Off the main thread, which opening a camera would stall. Any order with the starts
        // and stops of the session's users is fine: each of them and `follow` sets the camera
        // from the request and the desktop as they are when it runs, so the last one leaves it
        // right.
        std::thread([weak] {
            if (const auto self = weak.lock())
                self->follow();
        }).detach();
    });
    return session;
}

VisibleCaptureSession::VisibleCaptureSession(std::shared_ptr<CaptureSession> camera)
    : camera_(std::move(camera)) {}

void VisibleCaptureSession::setSessionPreset(SessionPreset preset) {
    camera_->setSessionPreset(preset);
}

bool VisibleCaptureSession::canAddInput(const CaptureDeviceInput& input) const {
    return camera_->canAddInput(input);
}

void VisibleCaptureSession::addInput(std::shared_ptr<CaptureDeviceInput> input) {
    camera_->addInput(std::move(input));
}

bool VisibleCaptureSession::isRunning() const {
    return wanted_ && (paused_ || camera_->isRunning());
}

void VisibleCaptureSession::startRunning() {
    std::lock_guard lock(mutex_);
    wanted_ = true;
    if (overlayCanBeSeen()) {
        camera_->startRunning();
        paused_ = false;
    } else {
        // The camera is not started now; because wanted_ is already set, follow starts it once the
        // overlay can be seen.
        paused_ = true;
    }
}

void VisibleCaptureSession::stopRunning() {
    std::lock_guard lock(mutex_);
    wanted_ = false;
    paused_ = false;
    camera_->stopRunning();
}

void VisibleCaptureSession::follow() {
    std::lock_guard lock(mutex_);
    if (!wanted_)
        return;
    const bool seen = overlayCanBeSeen();
    if (seen && paused_) {
        awaitingFrame_ = true;
        camera_->startRunning();
        paused_ = false;
    } else if (!seen && !paused_) {
        paused_ = true;
        camera_->stopRunning();
    }
}

std::shared_ptr<const VideoFrame> VisibleCaptureSession::latestFrame() const {
    if (paused_ || awaitingFrame_)
        return nullptr;
    return camera_->latestFrame();
}

void VisibleCaptureSession::setNewFrameHandler(std::function<void()> handler) {
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

void VisibleCaptureSession::forwardFrames() {
    camera_->setNewFrameHandler([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self)
            return;
        // Any frame from the camera ends the wait that follow set before resuming, so latestFrame
        // gives pictures again from this frame on.
        self->awaitingFrame_ = false;
        std::function<void()> handler;
        {
            std::lock_guard lock(self->handlerMutex_);
            handler = self->handler_;
        }
        if (handler)
            handler();
    });
}

}  // namespace platform::linux_desktop
