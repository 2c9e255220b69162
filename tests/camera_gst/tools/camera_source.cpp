// A PipeWire camera for the tests: a video source node with the camera role, named on the command
// line, offering the modes given as caps (uncompressed video or MJPEG, each at one size and rate)
// in the order given, as a real camera lists them in its EnumFormat. Whichever mode the consumer
// picks, it sends GStreamer's SMPTE bars in that mode, driving its graph at the mode's frame rate
// until it is stopped. The bars' noise corner differs from one frame to the next (a short cycle of
// frames), so the picture changes with every frame and a screen probe can count them.
//
// GStreamer's pipewiresink in provide mode does the same job with one flaw: it announces its
// buffer sizes only once its buffer pool is up. A consumer that is already waiting (a session
// resuming, say) links as soon as the node appears; when the format is fixed before the pool is
// up, which a busy machine makes likely, PipeWire hands the node buffers without memory and
// pipewiresink crashes on the first frame, leaving a node that never sends anything. This source
// answers the format with its buffer sizes in the same callback, so no link finds it unprepared.
//
// With TAVELIN_TEST_CAMERA_MODE_FILE set, the caps of the mode the consumer picked are written to
// that file, so that a test sees which mode the program chose.
//
//   tavelin-test-camera-source NODE_NAME DESCRIPTION CAPS [CAPS...]
#include <gst/gst.h>
#include <gst/video/video.h>
#include <pipewire/pipewire.h>
#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Frames in the cycle each mode repeats.
constexpr int framesPerCycle = 10;

struct Mode {
    std::string caps;
    bool mjpeg = false;
    std::uint32_t format = SPA_VIDEO_FORMAT_UNKNOWN;
    int width = 0;
    int height = 0;
    int fpsN = 0;
    int fpsD = 1;
    // Painted when a consumer first picks the mode.
    std::vector<std::vector<std::uint8_t>> frames;
    int stride = 0;
};

bool readMode(const std::string& caps, Mode& mode) {
    GstCaps* parsed = gst_caps_from_string(caps.c_str());
    const GstStructure* structure =
        parsed && gst_caps_get_size(parsed) == 1 ? gst_caps_get_structure(parsed, 0) : nullptr;
    bool read = structure && gst_structure_get_int(structure, "width", &mode.width) &&
                gst_structure_get_int(structure, "height", &mode.height) &&
                gst_structure_get_fraction(structure, "framerate", &mode.fpsN, &mode.fpsD) &&
                mode.fpsN > 0;
    mode.caps = caps;
    mode.mjpeg = read && gst_structure_has_name(structure, "image/jpeg");
    if (read && !mode.mjpeg) {
        const char* format = gst_structure_get_string(structure, "format");
        mode.format =
            format ? spa_debug_type_find_type_short(spa_type_video_format, format) : SPA_ID_INVALID;
        read = gst_structure_has_name(structure, "video/x-raw") && mode.format != SPA_ID_INVALID;
    }
    if (parsed) {
        gst_caps_unref(parsed);
    }
    if (!read) {
        std::fprintf(stderr, "not a camera mode: %s\n", caps.c_str());
    }
    return read;
}

// A cycle of frames of GStreamer's own SMPTE bars in the mode, so that a test's expected
// picture, drawn by GStreamer the same way, matches to the level.
bool paint(Mode& mode) {
    const std::string rate = std::to_string(mode.fpsN) + "/" + std::to_string(mode.fpsD);
    const std::string encode = mode.mjpeg ? "video/x-raw,width=" + std::to_string(mode.width) +
                                                ",height=" + std::to_string(mode.height) +
                                                ",framerate=" + rate + " ! jpegenc ! "
                                          : std::string();
    const std::string description =
        "videotestsrc pattern=smpte num-buffers=" + std::to_string(framesPerCycle) + " ! " +
        encode + mode.caps + " ! appsink name=frame sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "cannot paint the picture: %s\n", error->message);
        g_error_free(error);
        return false;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "frame");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstSample* sample = nullptr;
    while (g_signal_emit_by_name(sink, "pull-sample", &sample), sample) {
        GstVideoInfo info;
        GstMapInfo map;
        if (!mode.mjpeg && gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
            mode.stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        }
        if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
            mode.frames.emplace_back(map.data, map.data + map.size);
            gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
        }
        gst_sample_unref(sample);
        sample = nullptr;
    }
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (mode.frames.empty()) {
        std::fprintf(stderr, "no picture in %s\n", mode.caps.c_str());
    }
    return !mode.frames.empty();
}

struct Source {
    std::vector<Mode> modes;
    Mode* current = nullptr;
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

const spa_pod* enumFormat(spa_pod_builder& builder, const Mode& mode) {
    spa_rectangle size = SPA_RECTANGLE(static_cast<std::uint32_t>(mode.width),
                                       static_cast<std::uint32_t>(mode.height));
    spa_fraction rate =
        SPA_FRACTION(static_cast<std::uint32_t>(mode.fpsN), static_cast<std::uint32_t>(mode.fpsD));
    if (mode.mjpeg) {
        return static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
            SPA_POD_Id(SPA_MEDIA_SUBTYPE_mjpg), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
    }
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(mode.format),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&rate)));
}

// The offered mode the consumer fixed, if any.
Mode* chosenMode(Source& source, const spa_pod* format) {
    std::uint32_t mediaType = 0;
    std::uint32_t subtype = 0;
    if (spa_format_parse(format, &mediaType, &subtype) < 0 || mediaType != SPA_MEDIA_TYPE_video) {
        return nullptr;
    }
    spa_video_info info{};
    spa_rectangle size{};
    spa_fraction rate{};
    std::uint32_t pixels = SPA_VIDEO_FORMAT_UNKNOWN;
    if (subtype == SPA_MEDIA_SUBTYPE_raw &&
        spa_format_video_raw_parse(format, &info.info.raw) >= 0) {
        size = info.info.raw.size;
        rate = info.info.raw.framerate;
        pixels = info.info.raw.format;
    } else if (subtype == SPA_MEDIA_SUBTYPE_mjpg &&
               spa_format_video_mjpg_parse(format, &info.info.mjpg) >= 0) {
        size = info.info.mjpg.size;
        rate = info.info.mjpg.framerate;
    } else {
        return nullptr;
    }
    for (Mode& mode : source.modes) {
        if (mode.mjpeg == (subtype == SPA_MEDIA_SUBTYPE_mjpg) &&
            (mode.mjpeg || mode.format == pixels) && static_cast<int>(size.width) == mode.width &&
            static_cast<int>(size.height) == mode.height &&
            static_cast<std::uint64_t>(rate.num) * mode.fpsD ==
                static_cast<std::uint64_t>(mode.fpsN) * rate.denom) {
            return &mode;
        }
    }
    return nullptr;
}

void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto* source = static_cast<Source*>(data);
    if (!param || id != SPA_PARAM_Format) {
        return;
    }
    Mode* mode = chosenMode(*source, param);
    if (!mode || (mode->frames.empty() && !paint(*mode))) {
        pw_stream_set_error(source->stream, -EINVAL, "no such mode");
        return;
    }
    source->current = mode;
    if (const char* path = std::getenv("TAVELIN_TEST_CAMERA_MODE_FILE")) {
        if (std::FILE* file = std::fopen(path, "w")) {
            std::fputs(mode->caps.c_str(), file);
            std::fclose(file);
        }
    }
    std::size_t largest = 0;
    for (const auto& frame : mode->frames) {
        largest = std::max(largest, frame.size());
    }
    std::uint8_t storage[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* params[2] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(static_cast<int>(largest)),
            SPA_PARAM_BUFFERS_stride, SPA_POD_Int(mode->stride))),
        static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                       SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
                                       SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))))};
    pw_stream_update_params(source->stream, params, 2);
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* source = static_cast<Source*>(data);
    pw_loop* loop = pw_main_loop_get_loop(source->loop);
    if (state == PW_STREAM_STATE_STREAMING && source->current) {
        timespec first{0, 1};
        const long period = SPA_NSEC_PER_SEC * source->current->fpsD / source->current->fpsN;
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
    spa_buffer* out = buffer->buffer;
    spa_data& plane = out->datas[0];
    if (plane.data && source->current) {
        const auto& frames = source->current->frames;
        const auto& frame = frames[source->sequence % frames.size()];
        const std::size_t size = std::min<std::size_t>(plane.maxsize, frame.size());
        std::memcpy(plane.data, frame.data(), size);
        plane.chunk->offset = 0;
        plane.chunk->size = size;
        plane.chunk->stride = source->current->stride;
    }
    if (auto* header = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(out, SPA_META_Header, sizeof(spa_meta_header)))) {
        // Capture time on the monotonic clock, as PipeWire's own camera nodes stamp it.
        header->pts = static_cast<std::int64_t>(monotonicNanoseconds());
        header->flags = 0;
        header->seq = source->sequence;
        header->dts_offset = 0;
    }
    ++source->sequence;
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
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s NODE_NAME DESCRIPTION CAPS [CAPS...]\n", argv[0]);
        return 2;
    }
    gst_init(nullptr, nullptr);
    Source source;
    source.modes.resize(argc - 3);
    for (int i = 3; i < argc; ++i) {
        if (!readMode(argv[i], source.modes[i - 3])) {
            return 1;
        }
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

    std::vector<std::uint8_t> storage(256 * source.modes.size());
    spa_pod_builder builder =
        SPA_POD_BUILDER_INIT(storage.data(), static_cast<std::uint32_t>(storage.size()));
    std::vector<const spa_pod*> params;
    for (const Mode& mode : source.modes) {
        params.push_back(enumFormat(builder, mode));
    }
    int status = 0;
    if (pw_stream_connect(
            source.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
            params.data(), static_cast<std::uint32_t>(params.size())) < 0) {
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
