#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/camera.h"

namespace platform::linux_desktop {

// A capture session that holds the camera only while the overlay can be seen on this desktop
// (see overlay_visibility.h). To its users it runs exactly when they asked it to: while the
// desktop cannot show the overlay the camera underneath is paused, and resumed when it can, but
// isRunning keeps answering for the request. So whoever starts and stops the session neither
// starts a paused camera again nor takes the pause for a stop of its own, and no state of theirs
// changes because of the desktop.
class VisibleCaptureSession final : public CaptureSession,
                                    public std::enable_shared_from_this<VisibleCaptureSession> {
public:
    static std::shared_ptr<CaptureSession> wrap(std::shared_ptr<CaptureSession> camera);

    void setSessionPreset(SessionPreset preset) override;
    bool canAddInput(const CaptureDeviceInput& input) const override;
    void addInput(std::shared_ptr<CaptureDeviceInput> input) override;
    // Asked to run, and either running or paused: a camera that failed on its own is not.
    bool isRunning() const override;
    void startRunning() override;
    void stopRunning() override;
    // None while paused, and after a resume until the camera sends a new frame: the overlay never
    // shows a picture from before the pause.
    std::shared_ptr<const VideoFrame> latestFrame() const override;
    void setNewFrameHandler(std::function<void()> handler) override;

private:
    explicit VisibleCaptureSession(std::shared_ptr<CaptureSession> camera);
    // The camera's frames end the wait for a fresh picture, then go to our handler.
    void forwardFrames();
    // Pauses or resumes the camera to match the desktop; any thread but a streaming one.
    void follow();

    std::shared_ptr<CaptureSession> camera_;
    // Serialises start, stop and follow; never taken by isRunning, which the main thread calls.
    std::mutex mutex_;
    std::atomic<bool> wanted_ = false;
    std::atomic<bool> paused_ = false;
    std::atomic<bool> awaitingFrame_ = false;
    std::mutex handlerMutex_;
    std::function<void()> handler_;
};

}  // namespace platform::linux_desktop
