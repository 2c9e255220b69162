#pragma once

#include <gio/gio.h>
#include <gst/gst.h>
#include <pipewire/pipewire.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/camera/capture/camera_mode.h"
#include "platform/linux/camera/capture/pipewire_video_format.h"

namespace platform::gst {

// A capture stream from one PipeWire camera node, asking for exactly one mode, that hands a copy
// of each frame to `deliver` (which takes the buffer) on PipeWire's data thread and gives the
// camera its buffer back at once.
//
// The stream runs on a PipeWire thread loop of its own, connected through a PipeWire connection
// of its own from the camera portal where the portal is in use, else to the user's PipeWire. While
// started it keeps trying: when PipeWire goes away (a restart, an upgrade) the connection is
// dropped and made again with growing pauses, and the stream asks again for the camera by its node
// name, which outlives the node; the desktop is told meanwhile that the camera's service is
// missing.
//
// Stop and destruction tear the stream down under the loop's lock: the node leaves PipeWire's
// data loop first, then every call the loop still had queued runs, and only then is the stream
// destroyed, so no callback of PipeWire's can reach a stream that is gone.
class PipeWireCameraStream : public std::enable_shared_from_this<PipeWireCameraStream> {
public:
    using Deliver = std::function<void(GstBuffer*)>;

    static std::shared_ptr<PipeWireCameraStream> create(std::string nodeName, CameraMode mode,
                                                        Deliver deliver);
    ~PipeWireCameraStream();
    PipeWireCameraStream(const PipeWireCameraStream&) = delete;
    PipeWireCameraStream& operator=(const PipeWireCameraStream&) = delete;

    // Neither waits for the camera; neither may be called on PipeWire's threads.
    void start();
    void stop();

private:
    PipeWireCameraStream(std::string nodeName, CameraMode mode, Deliver deliver);

    bool connectLocked();
    void disconnectLocked();
    // Waits, a bounded time, for a stream still being linked to be linked: with libpipewire
    // 0.3.65, a stream destroyed meanwhile leaves eventfds open in the process for good.
    void settleLocked();
    // PipeWire's loop thread: the connection (`serviceGone`) or the stream failed; it is dropped
    // and made again later, from the camera backend's thread.
    void failed(bool serviceGone);
    void retryLater(unsigned generation, bool serviceGone);
    void scheduleRetryLocked();
    void retryNow();
    void cancelRetryLocked();

    static void onCoreError(void* self, std::uint32_t id, int seq, int res, const char* message);
    static void onStateChanged(void* self, pw_stream_state old, pw_stream_state state,
                               const char* error);
    static void onParamChanged(void* self, std::uint32_t id, const spa_pod* param);
    static void onProcess(void* self);

    const std::string nodeName_;
    const CameraMode mode_;
    const PipeWireFrameCopier copier_;
    const Deliver deliver_;

    // Guards everything below; never taken on PipeWire's threads.
    std::mutex mutex_;
    bool wanted_ = false;
    // Counts connections, so that a failure reported late is not taken for the current one's.
    unsigned generation_ = 0;
    std::chrono::milliseconds pause_;
    GSource* retry_ = nullptr;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    // Written on the loop thread, read under the loop's lock.
    bool coreFailed_ = false;
    spa_hook coreListener_{};
    spa_hook streamListener_{};
};

}  // namespace platform::gst
