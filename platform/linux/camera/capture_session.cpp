#include "platform/linux/camera/capture_session.h"

#include <gst/video/video.h>

#include <utility>

#include "platform/common/launch_timeline.h"
#include "platform/linux/camera/backend_thread.h"
#include "platform/linux/camera/device_monitor.h"
#include "platform/linux/camera/gst_setup.h"
#include "platform/linux/camera/yuy2_rows.h"
#include "platform/linux/visibility/visible_capture_session.h"

namespace platform {

std::shared_ptr<CaptureSession> makeCaptureSession() {
    gst::ensureGstreamer();
    return linux_desktop::VisibleCaptureSession::wrap(std::make_shared<gst::GstCaptureSession>());
}

namespace gst {
namespace {

// Modes the camera is asked for, best first: a camera that has a mode within the cap sends it
// as it is; a larger or faster one is scaled down and thinned here.
constexpr const char* preferredCameraCaps =
    "video/x-raw, width=(int)1280, height=(int)720, framerate=(fraction)30/1; "
    "video/x-raw, width=(int)[1, 1280], height=(int)[1, 720], framerate=(fraction)[1/1, 30/1]; "
    "video/x-raw, width=(int)[1, 1280], height=(int)[1, 720]; "
    "video/x-raw";

// Ranges, not sizes: the converter keeps a smaller picture as it is rather than enlarging it.
// YUY2, what most cameras send uncompressed, passes through the converter untouched and is
// turned into BGRA here, several times faster, a row at a time as the overlay draws it; other
// formats are converted to whichever of the two is closer. Without vector rows for that,
// GStreamer's own converter is the faster one, and it delivers BGRA only.
constexpr const char* deliveredCaps =
    "video/x-raw, format=(string){ YUY2, BGRA }, width=(int)[1, 1280], height=(int)[1, 720], "
    "pixel-aspect-ratio=(fraction)1/1";
constexpr const char* deliveredBgraCaps =
    "video/x-raw, format=(string)BGRA, width=(int)[1, 1280], height=(int)[1, 720], "
    "pixel-aspect-ratio=(fraction)1/1";

// The streaming thread is inside one of our callbacks; state changes from there are deferred.
thread_local bool onStreamingThread = false;

class StreamingScope {
public:
    StreamingScope() { onStreamingThread = true; }
    ~StreamingScope() { onStreamingThread = false; }
};

// What the pipeline is built from besides the camera.
constexpr const char* preferFactory = "capsfilter";
constexpr const char* convertFactory = "videoconvertscale";
constexpr const char* sinkFactory = "appsink";

GstElement* make(const char* factory) {
    return gst_element_factory_make(factory, nullptr);
}

bool pipelineElementsInstalled() {
    for (const char* name : {preferFactory, convertFactory, sinkFactory}) {
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory) {
            return false;
        }
        gst_object_unref(factory);
    }
    return true;
}

void deleteWeak(gpointer weak) {
    delete static_cast<std::weak_ptr<SessionCore>*>(weak);
}

}  // namespace

SessionCore::~SessionCore() {
    std::lock_guard lock(stateMutex_);
    following_.reset();
    dismantle();
}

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
    // Without an element of the pipeline no picture could ever come: the input is refused, so
    // the camera counts as unusable instead of a session that silently never starts.
    return !input_ && ours && !ours->claimed() && pipelineElementsInstalled();
}

void SessionCore::add(std::shared_ptr<CaptureDeviceInput> input) {
    auto ours = std::dynamic_pointer_cast<GstCaptureDeviceInput>(input);
    std::lock_guard lock(stateMutex_);
    if (input_ || !ours || !ours->claim() || !build(ours->source())) {
        return;
    }
    input_ = std::move(ours);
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

bool SessionCore::build(GstElement* source) {
    GstElement* prefer = make(preferFactory);
    GstElement* convert = make(convertFactory);
    GstElement* sink = make(sinkFactory);
    if (!prefer || !convert || !sink) {
        for (GstElement* element : {prefer, convert, sink}) {
            if (element) {
                gst_object_unref(gst_object_ref_sink(element));
            }
        }
        return false;
    }
    GstCaps* preferred = gst_caps_from_string(preferredCameraCaps);
    g_object_set(prefer, "caps", preferred, nullptr);
    gst_caps_unref(preferred);
    // No dithering and no chroma filtering (each pixel takes its nearest colour sample): both
    // cost time, a camera picture has noise enough, and it is shown faint and vignetted. This
    // brings the path below GStreamer's default conversion in CPU use.
    g_object_set(convert, "dither", 0, "chroma-mode", 3, nullptr);
    const bool vectorRows = avx2Yuy2Row() != nullptr;
    GstCaps* delivered = gst_caps_from_string(vectorRows ? deliveredCaps : deliveredBgraCaps);
    // One buffer, the newest: a slow reader gets the present, not a backlog. No clock sync and
    // no preroll: the camera is live and frames are shown as they come.
    g_object_set(sink, "caps", delivered, "drop", TRUE, "max-buffers", 1, "sync", FALSE, "async",
                 FALSE, "enable-last-sample", FALSE, "qos", FALSE, nullptr);
    gst_caps_unref(delivered);

    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &SessionCore::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);

    GstElement* pipeline = gst_pipeline_new(nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, prefer, convert, sink, nullptr);
    if (!gst_element_link_many(source, prefer, convert, sink, nullptr)) {
        gst_bin_remove(GST_BIN(pipeline), source);
        gst_object_unref(pipeline);
        return false;
    }
    GstPad* cameraPad = gst_element_get_static_pad(prefer, "src");
    gst_pad_add_probe(cameraPad,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                   GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      &SessionCore::onCameraBuffer, this, nullptr);
    gst_object_unref(cameraPad);

    GstBus* bus = gst_element_get_bus(pipeline);
    busWatch_ = gst_bus_create_watch(bus);
    gst_object_unref(bus);
    g_source_set_callback(busWatch_, G_SOURCE_FUNC(&SessionCore::onBusMessage),
                          new std::weak_ptr<SessionCore>(weak_from_this()), deleteWeak);
    attachToBackend(busWatch_);
    pipeline_ = pipeline;
    return true;
}

bool SessionCore::running() const {
    return running_;
}

void SessionCore::start() {
    if (onStreamingThread) {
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
    limiter_.reset();
    markLaunchPhase(LaunchPhase::cameraAsked);
    picture_.open();
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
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
    forgetPicture();
}

void SessionCore::lose() {
    bool wasRunning;
    {
        std::lock_guard lock(stateMutex_);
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
    ObjectPtr<GstElement> source = makeSourceElement(device.get());
    dismantle();
    if (!source || !build(source.get())) {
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
        handler = handler_;
    }
    if (handler) {
        handler();
    }
}

void SessionCore::halt() {
    if (running_) {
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
            core->cameraHasAlpha_ =
                !gst_video_info_from_caps(&camera, caps) || GST_VIDEO_INFO_HAS_ALPHA(&camera);
        }
        return GST_PAD_PROBE_OK;
    }
    GstClockTime pts = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
    if (!GST_CLOCK_TIME_IS_VALID(pts) || core->limiter_.admit(pts)) {
        return GST_PAD_PROBE_OK;
    }
    return GST_PAD_PROBE_DROP;
}

gboolean SessionCore::onBusMessage(GstBus*, GstMessage* message, gpointer weakSelf) {
    GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_STATE_CHANGED && GST_IS_PIPELINE(GST_MESSAGE_SRC(message))) {
        GstState now = GST_STATE_NULL;
        gst_message_parse_state_changed(message, nullptr, &now, nullptr);
        if (now == GST_STATE_PLAYING)
            markLaunchPhase(LaunchPhase::cameraPlaying);
    }
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) {
        if (auto self = static_cast<std::weak_ptr<SessionCore>*>(weakSelf)->lock()) {
            self->fail();
        }
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace gst
}  // namespace platform
