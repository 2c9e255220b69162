// A PipeWire camera for the tests: a video source node with the camera role, named on the command
// line, sending GStreamer's SMPTE bars in one mode (caps with format YUY2), driving its graph at
// the mode's frame rate until it is stopped.
//
// GStreamer's pipewiresink in provide mode does the same job with one flaw: it announces its
// buffer sizes only once its buffer pool is up. A consumer that is already waiting (a session
// resuming, say) links as soon as the node appears; when the format is fixed before the pool is
// up, which a busy machine makes likely, PipeWire hands the node buffers without memory and
// pipewiresink crashes on the first frame, leaving a node that never sends anything. This source
// answers the format with its buffer sizes in the same callback, so no link finds it unprepared.
//
//   tavelin-test-camera-source NODE_NAME DESCRIPTION CAPS
#include <gst/gst.h>
#include <gst/video/video.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    int stride = 0;
    int fpsN = 0;
    int fpsD = 1;
    std::vector<std::uint8_t> bytes;
};

// One frame of GStreamer's own SMPTE bars in `caps`, so that a test's expected picture, drawn by
// GStreamer the same way, matches to the level.
bool paint(const std::string& caps, Picture& picture) {
    GError* error = nullptr;
    const std::string description =
        "videotestsrc pattern=smpte num-buffers=1 ! " + caps + " ! appsink name=frame";
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "cannot paint the picture: %s\n", error->message);
        g_error_free(error);
        return false;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "frame");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstSample* sample = nullptr;
    g_signal_emit_by_name(sink, "pull-sample", &sample);
    GstVideoInfo info;
    GstMapInfo map;
    bool painted = sample && gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
                   GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_YUY2 &&
                   gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ);
    if (painted) {
        picture.width = GST_VIDEO_INFO_WIDTH(&info);
        picture.height = GST_VIDEO_INFO_HEIGHT(&info);
        picture.stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        picture.fpsN = GST_VIDEO_INFO_FPS_N(&info);
        picture.fpsD = GST_VIDEO_INFO_FPS_D(&info);
        picture.bytes.assign(map.data, map.data + map.size);
        gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    } else {
        std::fprintf(stderr, "no YUY2 picture in %s\n", caps.c_str());
    }
    if (sample) {
        gst_sample_unref(sample);
    }
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return painted && picture.fpsN > 0;
}

struct Source {
    Picture picture;
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_source* timer = nullptr;
    std::uint64_t sequence = 0;
};

std::uint64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * SPA_NSEC_PER_SEC + now.tv_nsec;
}

void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto* source = static_cast<Source*>(data);
    if (!param || id != SPA_PARAM_Format) {
        return;
    }
    const Picture& picture = source->picture;
    std::uint8_t storage[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* params[2] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(static_cast<int>(picture.bytes.size())),
            SPA_PARAM_BUFFERS_stride, SPA_POD_Int(picture.stride))),
        static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                       SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
                                       SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))))};
    pw_stream_update_params(source->stream, params, 2);
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* source = static_cast<Source*>(data);
    pw_loop* loop = pw_main_loop_get_loop(source->loop);
    if (state == PW_STREAM_STATE_STREAMING) {
        timespec first{0, 1};
        const long period = SPA_NSEC_PER_SEC * source->picture.fpsD / source->picture.fpsN;
        timespec interval{period / static_cast<long>(SPA_NSEC_PER_SEC),
                          period % static_cast<long>(SPA_NSEC_PER_SEC)};
        pw_loop_update_timer(loop, source->timer, &first, &interval, false);
        return;
    }
    pw_loop_update_timer(loop, source->timer, nullptr, nullptr, false);
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
        if (error) {
            std::fprintf(stderr, "the camera stream failed: %s\n", error);
        }
        pw_main_loop_quit(source->loop);
    }
}

void onProcess(void* data) {
    auto* source = static_cast<Source*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(source->stream);
    if (!buffer) {
        return;
    }
    spa_buffer* frame = buffer->buffer;
    spa_data& plane = frame->datas[0];
    if (plane.data) {
        const std::size_t size = std::min<std::size_t>(plane.maxsize, source->picture.bytes.size());
        std::memcpy(plane.data, source->picture.bytes.data(), size);
        plane.chunk->offset = 0;
        plane.chunk->size = size;
        plane.chunk->stride = source->picture.stride;
    }
    if (auto* header = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(frame, SPA_META_Header, sizeof(spa_meta_header)))) {
        // Capture time on the monotonic clock, as PipeWire's own camera nodes stamp it.
        header->pts = static_cast<std::int64_t>(monotonicNanoseconds());
        header->flags = 0;
        header->seq = source->sequence++;
        header->dts_offset = 0;
    }
    pw_stream_queue_buffer(source->stream, buffer);
}

void onTimer(void* data, std::uint64_t) {
    pw_stream_trigger_process(static_cast<Source*>(data)->stream);
}

void quit(void* data, int) {
    pw_main_loop_quit(static_cast<Source*>(data)->loop);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s NODE_NAME DESCRIPTION CAPS\n", argv[0]);
        return 2;
    }
    gst_init(nullptr, nullptr);
    Source source;
    if (!paint(argv[3], source.picture)) {
        return 1;
    }
    pw_init(&argc, &argv);
    source.loop = pw_main_loop_new(nullptr);
    pw_loop* loop = pw_main_loop_get_loop(source.loop);
    pw_loop_add_signal(loop, SIGTERM, quit, &source);
    pw_loop_add_signal(loop, SIGINT, quit, &source);
    source.timer = pw_loop_add_timer(loop, onTimer, &source);

    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = onStateChanged;
        e.param_changed = onParamChanged;
        e.process = onProcess;
        return e;
    }();
    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_ROLE, "Camera",
                          PW_KEY_NODE_NAME, argv[1], PW_KEY_NODE_DESCRIPTION, argv[2], nullptr);
    source.stream = pw_stream_new_simple(loop, argv[1], props, &events, &source);

    std::uint8_t storage[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    spa_rectangle size = SPA_RECTANGLE(static_cast<std::uint32_t>(source.picture.width),
                                       static_cast<std::uint32_t>(source.picture.height));
    spa_fraction rate = SPA_FRACTION(static_cast<std::uint32_t>(source.picture.fpsN),
                                     static_cast<std::uint32_t>(source.picture.fpsD));
    const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(SPA_VIDEO_FORMAT_YUY2), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)))};
    int status = 0;
    if (pw_stream_connect(
            source.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
            params, 1) < 0) {
        std::fprintf(stderr, "cannot offer the camera node\n");
        status = 1;
    } else {
        pw_main_loop_run(source.loop);
    }
    pw_stream_destroy(source.stream);
    pw_main_loop_destroy(source.loop);
    pw_deinit();
    return status;
}
