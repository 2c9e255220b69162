// The headless main queue, the user-initiated queue, and the loops that drain the main queue.

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/backend.h"
#include "platform/dispatch.h"
#include "platform/headless/control.h"
#include "platform/headless/desktop_internal.h"

namespace platform {

namespace headless::desktop_detail {

namespace {

struct MainQueue {
    std::mutex mutex;
    std::deque<Job> jobs;
    // The user's inputs, delivered one at a time at idle points.
    std::deque<Job> inputs;
    bool stopWhenIdle = false;
};

MainQueue& mainQueue() {
    static auto* queue = new MainQueue;  // never destroyed: other threads may post at exit
    return *queue;
}

// Initialized before main() runs, on the process's initial thread.
std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};

enum class Step { ran, busy, idle };

// One step of the main thread: the oldest main-queue job; else, once nothing is under way, the
// user's next input. `busy`: wait for activity; `idle`: nothing left to do.
Step step() {
    auto& queue = mainQueue();
    Job job;
    {
        std::lock_guard lock(queue.mutex);
        if (!queue.jobs.empty()) {
            job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
        }
    }
    if (job) {
        job();
        return Step::ran;
    }
    // Work first: a job that posts to the main queue has posted before it counts as finished.
    if (!workQueues().quiet())
        return Step::busy;
    {
        std::lock_guard lock(queue.mutex);
        if (!queue.jobs.empty())
            return Step::ran;  // posted meanwhile: run it next
        if (queue.inputs.empty())
            return Step::idle;
        job = std::move(queue.inputs.front());
        queue.inputs.pop_front();
    }
    job();
    return Step::ran;
}

// Runs the main thread until it is idle and, with `untilStopRequest`, a stop has been asked for.
void drainMainQueue(bool untilStopRequest) {
    becomeMainThread();
    for (;;) {
        const auto seen = workQueues().activityCount();
        const auto done = step();
        if (done == Step::ran)
            continue;
        if (done == Step::idle && !untilStopRequest)
            return;
        if (done == Step::idle) {
            auto& queue = mainQueue();
            std::lock_guard lock(queue.mutex);
            if (queue.stopWhenIdle && queue.jobs.empty() && queue.inputs.empty()) {
                queue.stopWhenIdle = false;
                return;
            }
        }
        workQueues().waitForActivity(seen);
    }
}

}  // namespace

SerialQueue& userInitiatedQueue() {
    static auto* queue = new SerialQueue(workQueues());
    return *queue;
}

void becomeMainThread() {
    mainThread.store(std::this_thread::get_id());
}

bool discardMainJobs() {
    std::deque<Job> dropped, droppedInputs;  // destroyed without the lock: jobs may own anything
    auto& queue = mainQueue();
    {
        std::lock_guard lock(queue.mutex);
        dropped.swap(queue.jobs);
        droppedInputs.swap(queue.inputs);
    }
    return !dropped.empty() || !droppedInputs.empty();
}

void clearStopRequest() {
    auto& queue = mainQueue();
    std::lock_guard lock(queue.mutex);
    queue.stopWhenIdle = false;
}

}  // namespace headless::desktop_detail

using headless::desktop_detail::mainQueue;
using headless::desktop_detail::userInitiatedQueue;

void dispatchMainAsync(Job job) {
    {
        auto& queue = mainQueue();
        std::lock_guard lock(queue.mutex);
        queue.jobs.push_back(std::move(job));
    }
    headless::workQueues().signalActivity();
}

void dispatchUserInitiatedAsync(Job job) {
    userInitiatedQueue().post(std::move(job));
}

bool dispatchUserInitiatedSyncWaitingAtMost(Job job, std::chrono::milliseconds limit) {
    return userInitiatedQueue().postAndWaitAtMost(std::move(job), limit);
}

bool isMainThread() {
    return std::this_thread::get_id() == headless::desktop_detail::mainThread.load() &&
           !headless::workQueues().isCurrent();  // a forked child runs queued jobs on it
}

namespace headless::desktop_detail {

void runEventLoop() {
    drainMainQueue(true);
}

}  // namespace headless::desktop_detail

namespace headless {

void runUntilIdle() {
    desktop_detail::drainMainQueue(false);
}

void holdBackgroundQueue() {
    userInitiatedQueue().hold();
}

void releaseBackgroundQueue() {
    userInitiatedQueue().release();
}

std::size_t pendingBackgroundJobs() {
    return userInitiatedQueue().pending();
}

void stopRunLoopWhenIdle() {
    {
        auto& queue = mainQueue();
        std::lock_guard lock(queue.mutex);
        queue.stopWhenIdle = true;
    }
    workQueues().signalActivity();
}

void postUserInput(std::function<void()> input) {
    {
        auto& queue = mainQueue();
        std::lock_guard lock(queue.mutex);
        queue.inputs.push_back(std::move(input));
    }
    workQueues().signalActivity();
}

}  // namespace headless
}  // namespace platform
