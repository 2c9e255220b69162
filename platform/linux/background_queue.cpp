#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/dispatch.h"

namespace platform {

namespace {

// One worker thread, so jobs run one at a time in the order they were posted.
class SerialQueue {
public:
    SerialQueue() : worker_([this] { work(); }) {}

    void post(Job job) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        wake_.notify_one();
    }

    bool onWorker() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    [[noreturn]] void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    // Last, so the worker starts once the rest is ready.
    std::thread worker_;
};

SerialQueue& userInitiatedQueue() {
    // Never destroyed: the worker waits on it until the process ends.
    static auto* queue = new SerialQueue;
    return *queue;
}

}  // namespace

void dispatchUserInitiatedAsync(Job job) {
    userInitiatedQueue().post(std::move(job));
}

void dispatchUserInitiatedSync(Job job) {
    dispatchUserInitiatedSyncWaitingAtMost(std::move(job), std::chrono::milliseconds::max());
}

bool dispatchUserInitiatedSyncWaitingAtMost(Job job, std::chrono::milliseconds limit) {
    auto& queue = userInitiatedQueue();
    // A job of the queue waiting for a later one would wait forever; it runs the job itself.
    if (queue.onWorker()) {
        job();
        return true;
    }
    // Shared with the job, which may run after this wait has given up.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    queue.post([job = std::move(job), done] {
        job();
        done->set_value();
    });
    if (limit == std::chrono::milliseconds::max()) {
        finished.wait();
        return true;
    }
    return finished.wait_for(limit) == std::future_status::ready;
}

}  // namespace platform
