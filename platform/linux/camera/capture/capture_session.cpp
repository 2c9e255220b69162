/*
 * Builds the Linux capture session: makeCaptureSession wraps a GstCaptureSession, whose
 * SessionCore owns one GStreamer pipeline around a claimed camera input. add builds the pipeline
 * and follows the camera through the device monitor. start and stop move the pipeline between
 * PLAYING and NULL under stateMutex_. Frames arrive on the streaming thread through a pad probe,
 * which rate-limits them, and through the appsink callback, which hands them to the picture and
 * the handler. Errors and end of stream reach the session through a bus watch on the backend
 * thread, and unplugging or replugging through the follow callbacks.
 */
#include "platform/linux/camera/capture/capture_session.h"

#include <gst/video/video.h>
#include <syslog.h>

#include <utility>

#include "platform/common/launch_timeline.h"
#include "platform/common/system_log.h"
#include "platform/linux/camera/capture/backend_thread.h"
#include "platform/linux/camera/capture/capture_recipe.h"
#include "platform/linux/camera/capture/device_monitor.h"
#include "platform/linux/camera/capture/gst_setup.h"
#include "platform/linux/visibility/camera_unusable.h"
#include "platform/linux/visibility/visible_capture_session.h"

namespace platform {

// GStreamer is set up before the session is made, since the core's members and every later call
// use it.
std::shared_ptr<CaptureSession> makeCaptureSession() {
    gst::ensureGstreamer();
    return linux_desktop::VisibleCaptureSession::wrap(std::make_shared<gst::GstCaptureSession>());
}

namespace gst {
namespace {

constexpr const char* noUsableModeReason =
    "The camera sends its picture in no format Tavelin can show.";
constexpr const char* pluginMissingReason =
    "A GStreamer plugin that Tavelin needs for this camera is not installed.";

// The streaming thread is inside one of our callbacks; state changes from there are deferred.
thread_local bool onStreamingThread = false;

// While alive, marks the current thread as streaming, so start and stop called from a frame
// handler are posted to the backend queue instead of changing state in place.
class StreamingScope {
public:
    StreamingScope() { onStreamingThread = true; }
    ~StreamingScope() { onStreamingThread = false; }
};

// Destroy notify for the heap weak_ptr given to the bus watch; it runs when dismantle destroys the
// watch.
void deleteWeak(gpointer weak) {
    delete static_cast<std::weak_ptr<SessionCore>*>(weak);
}

}  // namespace

// The device subscription ends before the pipeline is torn down, and both happen under the state
// lock.
SessionCore::~SessionCore() {
    std::lock_guard lock(stateMutex_);
    following_.reset();
    dismantle();
}

// Leaves no pipeline and no bus watch; startLocked then returns early until build makes new ones.
void SessionCore::dismantle() {
    picture_.close();
    if (busWatch_) {
        g_source_destroy(busWatch_);
        g_source_unref(busWatch_);
        busWatch_ = nullptr;
    }
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
    running_ = false;
}

bool SessionCore::canAdd(const CaptureDeviceInput& input) const {
    std::lock_guard lock(stateMutex_);
    const auto* ours = dynamic_cast<const GstCaptureDeviceInput*>(&input);
    // At most one input per session, and only an input of this backend that nobody else has
    // claimed.
    if (input_ || !ours || ours->claimed()) {
        return false;
    }
    // A camera with no mode this program can show, or a pipeline that would not take its mode
    // (or lacks an element) would start and never show a picture: the input is refused, so the
    // camera counts as unusable instead, and the tray says why.
    const char* unusable = nullptr;
    if (!ours->mode()) {
        unusable = noUsableModeReason;
    } else if (!recipeInstalled(*ours->mode())) {
        unusable = pluginMissingReason;
    } else if (!recipeAccepts(*ours->mode())) {
        unusable = noUsableModeReason;
    }
    if (unusable) {
        linux_desktop::setCameraUnusableReason(unusable);
    }
    return !unusable;
}

void SessionCore::add(std::shared_ptr<CaptureDeviceInput> input) {
    // The cast happens before the lock; a null or foreign input falls through the checks below.
    auto ours = std::dynamic_pointer_cast<GstCaptureDeviceInput>(input);
    std::lock_guard lock(stateMutex_);
    if (input_ || !ours || !ours->mode() || !ours->claim() ||
        !build(ours->source(), *ours->mode())) {
        return;
    }
    input_ = std::move(ours);
    // The follow callbacks hold only a weak pointer, so a removal or return after the session is
    // gone does nothing.
    std::weak_ptr<SessionCore> weakSelf = weak_from_this();
    following_ = followDevice(
        input_->gstDevice()->gstDevice(),
        [weakSelf] {
            if (auto self = weakSelf.lock()) {
                self->lose();
            }
        },
        [weakSelf](ObjectPtr<GstDevice> device) {
            if (auto self = weakSelf.lock()) {
                self->resume(std::move(device));
            }
        });
}

bool SessionCore::build(GstElement* source, const CameraMode& mode) {
    std::optional<CapturePipeline> built = buildCapturePipeline(source, mode);
    if (!built) {
        return false;
    }
    writeSystemLog(LOG_DEBUG, "camera", "mode " + describe(mode));
    mode_ = mode;

    // The sink and the probe get the raw core pointer.
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &SessionCore::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(built->sink), &callbacks, this, nullptr);
    gst_pad_add_probe(built->cameraPad,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                   GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      &SessionCore::onCameraBuffer, this, nullptr);

    GstBus* bus = gst_element_get_bus(built->pipeline.get());
    busWatch_ = gst_bus_create_watch(bus);
    gst_object_unref(bus);
    // The bus watch gets its own heap weak pointer, freed by deleteWeak when the watch is
    // destroyed.
    g_source_set_callback(busWatch_, G_SOURCE_FUNC(&SessionCore::onBusMessage),
                          new std::weak_ptr<SessionCore>(weak_from_this()), deleteWeak);
    attachToBackend(busWatch_);
    // The pipeline is kept only once every callback is in place; until then the ObjectPtr frees it
    // if anything above leaves early.
    pipeline_ = built->pipeline.release();
    return true;
}

bool SessionCore::running() const {
    return running_;
}

void SessionCore::start() {
    if (onStreamingThread) {
        // The posted task holds a shared pointer, so the core outlives the queued call.
        backendQueue().post([self = shared_from_this()] { self->start(); });
        return;
    }
    std::lock_guard lock(stateMutex_);
    wanted_ = true;
    startLocked();
}

void SessionCore::startLocked() {
    if (running_ || !pipeline_ || cameraLost_) {
        return;
    }
    // A new run starts with a fresh limiter, since timestamps from an earlier run say nothing
    // about this one.
    limiter_.reset();
    markLaunchPhase(LaunchPhase::cameraAsked);
    // The picture opens before PLAYING, so the first frames the camera sends can be taken.
    picture_.open();
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // A failed start goes back to NULL and leaves running_ false, so a later start tries again
        // from scratch.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        return;
    }
    running_ = true;
}

void SessionCore::stop() {
    if (onStreamingThread) {
        backendQueue().post([self = shared_from_this()] { self->stop(); });
        return;
    }
    std::lock_guard lock(stateMutex_);
    wanted_ = false;
    halt();
}

void SessionCore::fail() {
    {
        std::lock_guard lock(stateMutex_);
        if (!running_) {
            return;
        }
        halt();
    }
    // The handler is told outside the state lock, so it may call back into the session.
    forgetPicture();
}

void SessionCore::lose() {
    bool wasRunning;
    {
        std::lock_guard lock(stateMutex_);
        // Set even when not running, so a start before the camera returns does nothing; wanted_
        // still records it for resume.
        cameraLost_ = true;
        wasRunning = running_;
        halt();
    }
    if (wasRunning) {
        forgetPicture();
    }
}

void SessionCore::resume(ObjectPtr<GstDevice> device) {
    std::lock_guard lock(stateMutex_);
    if (!cameraLost_) {
        return;
    }
    // The same camera lists the same modes; one that no longer lists them keeps the last.
    const CameraMode mode = deviceMode(device.get()).value_or(mode_);
    ObjectPtr<GstElement> source = makeSourceElement(device.get(), mode);
    // The old pipeline goes even when no new source could be made; cameraLost_ then stays true,
    // and a later return tries again.
    dismantle();
    if (!source || !build(source.get(), mode)) {
        return;
    }
    cameraLost_ = false;
    if (wanted_) {
        startLocked();
    }
}

void SessionCore::forgetPicture() {
    picture_.forget();
    std::function<void()> handler;
    {
        std::lock_guard lock(handlerMutex_);
        // The handler is copied under its lock and called outside it, so it may call setHandler
        // without deadlocking.
        handler = handler_;
    }
    if (handler) {
        handler();
    }
}

void SessionCore::halt() {
    if (running_) {
        // The picture closes before the pipeline stops.
        picture_.close();
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        running_ = false;
    }
}

std::shared_ptr<const VideoFrame> SessionCore::latest() {
    return picture_.picture();
}

void SessionCore::setHandler(std::function<void()> handler) {
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

GstFlowReturn SessionCore::onSample(GstAppSink* sink, gpointer self) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) {
        // With no sample to pull, the sink reports end of stream.
        return GST_FLOW_EOS;
    }
    StreamingScope scope;
    static_cast<SessionCore*>(self)->deliver(sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void SessionCore::deliver(GstSample* sample) {
    if (!picture_.offer(sample, cameraHasAlpha_)) {
        return;
    }
    markLaunchPhase(LaunchPhase::firstFrameReceived);
    std::function<void()> handler;
    {
        std::lock_guard lock(handlerMutex_);
        handler = handler_;
    }
    if (handler) {
        handler();
    }
}

GstPadProbeReturn SessionCore::onCameraBuffer(GstPad*, GstPadProbeInfo* info, gpointer self) {
    auto* core = static_cast<SessionCore*>(self);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        GstCaps* caps = nullptr;
        GstVideoInfo camera;
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            gst_event_parse_caps(event, &caps);
            // Caps that cannot be parsed count as carrying alpha.
            core->cameraHasAlpha_ =
                !gst_video_info_from_caps(&camera, caps) || GST_VIDEO_INFO_HAS_ALPHA(&camera);
        }
        return GST_PAD_PROBE_OK;
    }
    // Invalid timestamps always pass. Others go to the limiter, and a refused buffer is dropped at
    // the camera pad, before any decoding or conversion.
    GstClockTime pts = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
    if (!GST_CLOCK_TIME_IS_VALID(pts) || core->limiter_.admit(pts)) {
        return GST_PAD_PROBE_OK;
    }
    return GST_PAD_PROBE_DROP;
}

gboolean SessionCore::onBusMessage(GstBus*, GstMessage* message, gpointer weakSelf) {
    GstMessageType type = GST_MESSAGE_TYPE(message);
    // Only the pipeline's own state changes count; its elements post state changes too.
    if (type == GST_MESSAGE_STATE_CHANGED && GST_IS_PIPELINE(GST_MESSAGE_SRC(message))) {
        GstState now = GST_STATE_NULL;
        gst_message_parse_state_changed(message, nullptr, &now, nullptr);
        if (now == GST_STATE_PLAYING)
            markLaunchPhase(LaunchPhase::cameraPlaying);
    }
    if (type == GST_MESSAGE_ERROR) {
        // Why the picture stopped, or never came (a camera that refuses its mode when it starts
        // streaming, say), for whoever reads the log.
        GError* error = nullptr;
        GCharPtr details;
        gchar* detailText = nullptr;
        gst_message_parse_error(message, &error, &detailText);
        details.reset(detailText);
        writeSystemLog(LOG_WARNING, "camera",
                       std::string("stopped: ") + (error ? error->message : "unknown error") +
                           (details ? std::string(" (") + details.get() + ")" : ""));
        g_clear_error(&error);
    }
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) {
        if (auto self = static_cast<std::weak_ptr<SessionCore>*>(weakSelf)->lock()) {
            self->fail();
        }
    }
    // The watch stays attached after every message; only dismantle removes it.
    return G_SOURCE_CONTINUE;
}

}  // namespace gst
}  // namespace platform
