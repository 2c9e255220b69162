#include "platform/linux/camera/capture/backend_thread.h"

namespace platform::gst {
namespace {

struct Backend {
    GMainContext* context = g_main_context_new();
    SerialQueue* queue = new SerialQueue(SerialQueue::EventLoop{
        [context = context](bool mayBlock) { g_main_context_iteration(context, mayBlock); },
        [context = context] { g_main_context_wakeup(context); }});

    Backend() {
        // The first job: GIO's asynchronous calls made on the thread answer there.
        queue->post([context = context] { g_main_context_push_thread_default(context); });
    }
};

// Never destroyed: the thread runs until the process ends, so exit paths never wait for it.
Backend& backend() {
    static auto* instance = new Backend;
    return *instance;
}

}  // namespace

SerialQueue& backendQueue() {
    return *backend().queue;
}

void attachToBackend(GSource* source) {
    g_source_attach(source, backend().context);
}

}  // namespace platform::gst
