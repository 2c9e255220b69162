#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/camera.h"
#include "platform/linux/camera/capture/capture_input.h"
#include "platform/linux/camera/capture/frame_rate_limiter.h"
#include "platform/linux/camera/picture/latest_picture.h"

namespace platform::gst {

// The session around the pipeline of capture_recipe.h, thinned to 30 frames a second; YUY2 is
// turned into BGRA as the picture's rows are read. A camera that is unplugged stops the pipeline,
// and the same camera plugged in again resumes it. State changes happen on the caller's thread (a
// background queue), or on the backend thread when a failure or the camera's removal stops it;
// never on a streaming thread, where they would deadlock.
class SessionCore : public std::enable_shared_from_this<SessionCore> {
public:
    ~SessionCore();

    bool canAdd(const CaptureDeviceInput& input) const;
    void add(std::shared_ptr<CaptureDeviceInput> input);
    bool running() const;
    void start();
    void stop();
    std::shared_ptr<const VideoFrame> latest();
    void setHandler(std::function<void()> handler);

private:
    bool build(GstElement* source, const CameraMode& mode);
    void dismantle();
    void startLocked();
    // The camera failed or ended its stream: the session stops, and may be started again.
    void fail();
    // The camera is gone: the session stops until the same camera returns.
    void lose();
    // The camera is back as a new device: the pipeline is rebuilt around it, and runs again if
    // nobody stopped the session meanwhile.
    void resume(ObjectPtr<GstDevice> device);
    void halt();
    // Nobody asked the session to stop, so whoever shows its picture still does: the last frame
    // is dropped, and the handler told, rather than leaving a frozen picture on screen.
    void forgetPicture();
    void deliver(GstSample* sample);

    static GstFlowReturn onSample(GstAppSink* sink, gpointer self);
    static GstPadProbeReturn onCameraBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static gboolean onBusMessage(GstBus* bus, GstMessage* message, gpointer weakSelf);

    mutable std::mutex stateMutex_;
    std::shared_ptr<GstCaptureDeviceInput> input_;
    // The mode the pipeline asks the camera for.
    CameraMode mode_;
    GstElement* pipeline_ = nullptr;
    GSource* busWatch_ = nullptr;
    std::shared_ptr<void> following_;
    bool cameraLost_ = false;
    // Started and not stopped since: what a returning camera resumes.
    bool wanted_ = false;
    // Also read by frame handlers, which run while a stop may hold the state lock.
    std::atomic<bool> running_ = false;

    // Streaming thread only, and reset while nothing streams.
    FrameRateLimiter limiter_{30};
    // Whether the camera's own format carries alpha, which the converter would pass on.
    bool cameraHasAlpha_ = true;

    LatestPicture picture_;

    std::mutex handlerMutex_;
    std::function<void()> handler_;
};

class GstCaptureSession final : public CaptureSession {
public:
    GstCaptureSession() : core_(std::make_shared<SessionCore>()) {}

    // High is the only preset, and the one the pipeline is built for.
    void setSessionPreset(SessionPreset) override {}
    bool canAddInput(const CaptureDeviceInput& input) const override {
        return core_->canAdd(input);
    }
    void addInput(std::shared_ptr<CaptureDeviceInput> input) override {
        core_->add(std::move(input));
    }
    bool isRunning() const override { return core_->running(); }
    void startRunning() override { core_->start(); }
    void stopRunning() override { core_->stop(); }
    std::shared_ptr<const VideoFrame> latestFrame() const override { return core_->latest(); }
    void setNewFrameHandler(std::function<void()> handler) override {
        core_->setHandler(std::move(handler));
    }

private:
    std::shared_ptr<SessionCore> core_;
};

}  // namespace platform::gst
