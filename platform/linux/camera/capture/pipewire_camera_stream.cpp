#include "platform/linux/camera/capture/pipewire_camera_stream.h"

#include <spa/param/buffers.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/camera/capture/backend_thread.h"
#include "platform/linux/camera/permission/camera_portal.h"
#include "platform/linux/visibility/camera_unusable.h"

namespace platform::gst {
namespace {

// The first retry comes quickly: a restarted PipeWire is back within a fraction of a second. The
// pause then doubles up to a ceiling that still brings the picture back within moments.
constexpr std::chrono::milliseconds firstPause{100};
constexpr std::chrono::milliseconds longestPause{1000};
// How long a stop waits for PipeWire to answer for what it sent the stream.
constexpr std::chrono::milliseconds settleWait{500};

void initialisePipeWire() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
}

int nothing(spa_loop*, bool, std::uint32_t, const void*, size_t, void*) {
    return 0;
}

struct WeakStream {
    std::weak_ptr<PipeWireCameraStream> stream;
    unsigned generation;
};

}  // namespace

std::shared_ptr<PipeWireCameraStream> PipeWireCameraStream::create(std::string nodeName,
                                                                   CameraMode mode,
                                                                   Deliver deliver) {
    return std::shared_ptr<PipeWireCameraStream>(
        new PipeWireCameraStream(std::move(nodeName), std::move(mode), std::move(deliver)));
}

PipeWireCameraStream::PipeWireCameraStream(std::string nodeName, CameraMode mode, Deliver deliver)
    : nodeName_(std::move(nodeName)),
      mode_(std::move(mode)),
      copier_(mode_),
      deliver_(std::move(deliver)),
      pause_(firstPause) {}

PipeWireCameraStream::~PipeWireCameraStream() {
    std::lock_guard lock(mutex_);
    cancelRetryLocked();
    disconnectLocked();
}

void PipeWireCameraStream::start() {
    std::lock_guard lock(mutex_);
    if (wanted_) {
        return;
    }
    wanted_ = true;
    pause_ = firstPause;
    if (!connectLocked()) {
        disconnectLocked();
        linux_desktop::setCameraServiceMissing(true);
        scheduleRetryLocked();
    }
}

void PipeWireCameraStream::stop() {
    std::lock_guard lock(mutex_);
    if (!wanted_) {
        return;
    }
    wanted_ = false;
    cancelRetryLocked();
    disconnectLocked();
}

bool PipeWireCameraStream::connectLocked() {
    initialisePipeWire();
    ++generation_;
    coreFailed_ = false;
    loop_ = pw_thread_loop_new("tavelin-camera", nullptr);
    context_ = loop_ ? pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0) : nullptr;
    if (!context_ || pw_thread_loop_start(loop_) < 0) {
        return false;
    }
    // A connection the portal hands out serves one client, and the device provider has the
    // first: each stream asks for one of its own, which PipeWire closes with the core.
    CameraPortal* portal = CameraPortal::instance();
    const int remote = portal ? portal->openPipeWireRemote() : -1;
    if (portal && remote < 0) {
        return false;
    }
    pw_thread_loop_lock(loop_);
    if (portal) {
        core_ = pw_context_connect_fd(context_, remote, nullptr, 0);
    } else {
        core_ = pw_context_connect(context_, nullptr, 0);
    }
    if (core_) {
        static const pw_core_events coreEvents = [] {
            pw_core_events events{};
            events.version = PW_VERSION_CORE_EVENTS;
            events.error = &PipeWireCameraStream::onCoreError;
            return events;
        }();
        pw_core_add_listener(core_, &coreListener_, &coreEvents, this);
        // Without a media type, category and role the session manager never links the stream.
        pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                 "Capture", PW_KEY_MEDIA_ROLE, "Camera",
                                                 PW_KEY_TARGET_OBJECT, nodeName_.c_str(), nullptr);
        stream_ = pw_stream_new(core_, "tavelin-camera", props);
    }
    bool connected = false;
    if (stream_) {
        static const pw_stream_events streamEvents = [] {
            pw_stream_events events{};
            events.version = PW_VERSION_STREAM_EVENTS;
            events.state_changed = &PipeWireCameraStream::onStateChanged;
            events.param_changed = &PipeWireCameraStream::onParamChanged;
            events.process = &PipeWireCameraStream::onProcess;
            return events;
        }();
        pw_stream_add_listener(stream_, &streamListener_, &streamEvents, this);
        std::uint8_t storage[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
        const spa_pod* format = pipewireFormat(&builder, mode_);
        // Frames are copied on PipeWire's data thread as they come: nothing is queued for the
        // loop thread on their behalf, so nothing can outlive the stream there.
        const auto flags = static_cast<pw_stream_flags>(
            PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
        connected = format && pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY, flags,
                                                &format, 1) >= 0;
    }
    pw_thread_loop_unlock(loop_);
    return connected;
}

void PipeWireCameraStream::disconnectLocked() {
    if (!loop_) {
        return;
    }
    pw_thread_loop_lock(loop_);
    if (stream_) {
        settleLocked();
        pw_stream_disconnect(stream_);
        // Whatever PipeWire queued for the loop thread before the node left its data loop runs
        // now, while the stream still exists; the loop's lock is let go of while waiting.
        pw_loop_invoke(pw_thread_loop_get_loop(loop_), &nothing, 0, nullptr, 0, true, nullptr);
        spa_hook_remove(&streamListener_);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
    }
    if (core_) {
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
        core_ = nullptr;
    }
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    if (context_) {
        pw_context_destroy(context_);
        context_ = nullptr;
    }
    pw_thread_loop_destroy(loop_);
    loop_ = nullptr;
}

void PipeWireCameraStream::settleLocked() {
    timespec deadline{};
    pw_thread_loop_get_time(loop_, &deadline, settleWait.count() * SPA_NSEC_PER_MSEC);
    auto settingUp = [this] {
        const pw_stream_state state = pw_stream_get_state(stream_, nullptr);
        return state == PW_STREAM_STATE_CONNECTING || state == PW_STREAM_STATE_PAUSED;
    };
    while (settingUp() && !coreFailed_ && pw_thread_loop_timed_wait_full(loop_, &deadline) == 0) {
    }
}

void PipeWireCameraStream::failed(bool serviceGone) {
    backendQueue().post([weak = weak_from_this(), generation = generation_, serviceGone] {
        if (auto self = weak.lock()) {
            self->retryLater(generation, serviceGone);
        }
    });
}

void PipeWireCameraStream::retryLater(unsigned generation, bool serviceGone) {
    std::lock_guard lock(mutex_);
    if (!wanted_ || generation != generation_ || retry_) {
        return;
    }
    disconnectLocked();
    if (serviceGone) {
        linux_desktop::setCameraServiceMissing(true);
    }
    scheduleRetryLocked();
}

void PipeWireCameraStream::scheduleRetryLocked() {
    retry_ = g_timeout_source_new(static_cast<guint>(pause_.count()));
    pause_ = std::min(pause_ * 2, longestPause);
    g_source_set_callback(
        retry_,
        [](gpointer data) {
            if (auto self = static_cast<std::weak_ptr<PipeWireCameraStream>*>(data)->lock()) {
                self->retryNow();
            }
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<PipeWireCameraStream>(weak_from_this()),
        [](gpointer data) { delete static_cast<std::weak_ptr<PipeWireCameraStream>*>(data); });
    attachToBackend(retry_);
}

void PipeWireCameraStream::retryNow() {
    std::lock_guard lock(mutex_);
    cancelRetryLocked();
    if (!wanted_ || loop_) {
        return;
    }
    if (!connectLocked()) {
        disconnectLocked();
        linux_desktop::setCameraServiceMissing(true);
        scheduleRetryLocked();
    }
}

void PipeWireCameraStream::cancelRetryLocked() {
    if (retry_) {
        g_source_destroy(retry_);
        g_source_unref(retry_);
        retry_ = nullptr;
    }
}

void PipeWireCameraStream::onCoreError(void* self, std::uint32_t id, int, int res, const char*) {
    // Errors about other objects reach the stream's own state; this one ends the connection.
    if (id == PW_ID_CORE && res == -EPIPE) {
        auto* stream = static_cast<PipeWireCameraStream*>(self);
        stream->coreFailed_ = true;
        pw_thread_loop_signal(stream->loop_, false);
        stream->failed(true);
    }
}

void PipeWireCameraStream::onStateChanged(void* self, pw_stream_state, pw_stream_state state,
                                          const char*) {
    auto* stream = static_cast<PipeWireCameraStream*>(self);
    pw_thread_loop_signal(stream->loop_, false);
    if (state == PW_STREAM_STATE_ERROR) {
        stream->failed(false);
    } else if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) {
        linux_desktop::setCameraServiceMissing(false);
    }
}

// The camera's buffers are asked for in memory this process can map: a frame in a DMA buffer
// would need the graphics driver's help to read.
void PipeWireCameraStream::onParamChanged(void* self, std::uint32_t id, const spa_pod* param) {
    if (!param || id != SPA_PARAM_Format) {
        return;
    }
    std::uint8_t storage[128];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* buffers = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    pw_stream_update_params(static_cast<PipeWireCameraStream*>(self)->stream_, &buffers, 1);
}

void PipeWireCameraStream::onProcess(void* self) {
    auto* stream = static_cast<PipeWireCameraStream*>(self);
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream->stream_);
    if (!buffer) {
        return;
    }
    GstBuffer* copy = stream->copier_.copy(*buffer->buffer);
    pw_stream_queue_buffer(stream->stream_, buffer);
    if (copy) {
        stream->deliver_(copy);
    }
}

}  // namespace platform::gst
