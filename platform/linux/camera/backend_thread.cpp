/*
 * Runs a GLib main loop on a detached thread that is started on first use, and hands work to that
 * thread. Jobs become idle sources attached to the thread's context, and runOnBackendAndWait
 * blocks the caller on a condition variable until its posted job has finished. backend() holds the
 * one shared state, and every other function reaches the thread through it, so the first call to
 * any of them starts the thread.
 */
#include "platform/linux/camera/backend_thread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::gst {
namespace {

struct Backend {
    GMainContext* context = g_main_context_new();
    std::thread::id threadId;
};

// Never destroyed: the thread runs until the process ends, so exit paths never wait for it.
Backend& backend() {
    // The lambda returns only after the new thread has stored its id, so isBackendThread never
    // compares against a default id. The mutex, condition and flag live on this stack frame, which
    // stays alive until that wait ends.
    static Backend* instance = [] {
        auto* created = new Backend;
        std::mutex mutex;
        std::condition_variable started;
        bool ready = false;
        std::thread([created, &mutex, &started, &ready] {
            // Made the thread's default so that asynchronous GLib work started on this thread
            // reports back to this loop.
            g_main_context_push_thread_default(created->context);
            GMainLoop* loop = g_main_loop_new(created->context, FALSE);
            {
                std::lock_guard lock(mutex);
                created->threadId = std::this_thread::get_id();
                ready = true;
                started.notify_one();
            }
            g_main_loop_run(loop);
        }).detach();
        std::unique_lock lock(mutex);
        started.wait(lock, [&ready] { return ready; });
        return created;
    }();
    return *instance;
}

gboolean runJob(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void deleteJob(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

GMainContext* backendContext() {
    return backend().context;
}

bool isBackendThread() {
    return std::this_thread::get_id() == backend().threadId;
}

void postToBackend(std::function<void()> job) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    // The job is moved to the heap and owned by the source. deleteJob frees it when the source is
    // destroyed, which happens after runJob has run it once.
    g_source_set_callback(source, runJob, new std::function<void()>(std::move(job)), deleteJob);
    attachToBackend(source);
    g_source_unref(source);
}

void runOnBackendAndWait(const std::function<void()>& job) {
    if (isBackendThread()) {
        job();
        return;
    }
    // The posted job refers to these locals; they stay alive because this function does not return
    // until the job has set done.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    postToBackend([&] {
        job();
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    std::unique_lock lock(mutex);
    finished.wait(lock, [&done] { return done; });
}

void attachToBackend(GSource* source) {
    g_source_attach(source, backendContext());
}

}  // namespace platform::gst
