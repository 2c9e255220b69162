// Another application's camera stream, for the end-to-end tests: a PipeWire capture stream with
// the camera role, asking for the node named on the command line and taking whatever frames come,
// until it is stopped. It prints "ready" once its stream is open and "streaming" at its first
// frame. Unlike GStreamer's source it keeps its stream open when its link fails to
// carry frames, as an application waiting for the camera does.
//
//   tavelin-test-camera-viewer NODE_NAME
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <csignal>
#include <cstdio>

namespace {

pw_main_loop* loop = nullptr;
pw_stream* stream = nullptr;

bool streaming = false;

void onProcess(void*) {
    if (pw_buffer* buffer = pw_stream_dequeue_buffer(stream)) {
        if (!streaming) {
            streaming = true;
            std::printf("streaming\n");
            std::fflush(stdout);
        }
        pw_stream_queue_buffer(stream, buffer);
    }
}

void quit(void*, int) {
    pw_main_loop_quit(loop);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s NODE_NAME\n", argv[0]);
        return 2;
    }
    pw_init(&argc, &argv);
    loop = pw_main_loop_new(nullptr);
    pw_loop_add_signal(pw_main_loop_get_loop(loop), SIGTERM, quit, nullptr);
    pw_loop_add_signal(pw_main_loop_get_loop(loop), SIGINT, quit, nullptr);

    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                          PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_TARGET_OBJECT, argv[1], nullptr);
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.process = onProcess;
        return e;
    }();
    stream = pw_stream_new_simple(pw_main_loop_get_loop(loop), "tavelin-test-camera-viewer", props,
                                  &events, nullptr);

    uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* params[1] = {static_cast<const spa_pod*>(
        spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
                                   SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                                   SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw)))};
    pw_stream_connect(
        stream, PW_DIRECTION_INPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
        params, 1);
    std::printf("ready\n");
    std::fflush(stdout);
    pw_main_loop_run(loop);
    pw_stream_destroy(stream);
    pw_main_loop_destroy(loop);
    pw_deinit();
    return 0;
}
