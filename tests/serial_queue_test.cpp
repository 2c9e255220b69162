// The serial queue's own parts that the platforms' behaviour does not show: a queue whose thread
// runs an event loop besides its jobs, and a bounded wait that runs out.

#include "platform/common/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

// An event loop in miniature: sources added from any thread run at its next turn.
class SourceLoop {
public:
    void add(Job source) {
        std::lock_guard lock(mutex_);
        sources_.push_back(std::move(source));
        woken_ = true;
        changed_.notify_all();
    }

    SerialQueue::EventLoop eventLoop() {
        return {[this](bool mayBlock) { iterate(mayBlock); },
                [this] {
                    std::lock_guard lock(mutex_);
                    woken_ = true;
                    changed_.notify_all();
                }};
    }

private:
    void iterate(bool mayBlock) {
        std::unique_lock lock(mutex_);
        if (mayBlock)
            changed_.wait(lock, [&] { return woken_; });
        woken_ = false;
        std::vector<Job> ready;
        ready.swap(sources_);
        lock.unlock();
        for (auto& source : ready)
            source();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Job> sources_;
    bool woken_ = false;
};

TEST(SerialQueueTest, AQueueWithAnEventLoopRunsJobsAndTheLoopsSourcesOnOneThread) {
    // Never destroyed, as queues are: the thread waits in the loop until the process ends.
    static auto* loop = new SourceLoop;
    static auto* queue = new SerialQueue(loop->eventLoop());

    std::thread::id jobThread;
    queue->postAndWait([&] { jobThread = std::this_thread::get_id(); });
    // Now the thread waits in the loop: a source and a later job must both wake it.
    std::promise<void> sourceDone;
    std::thread::id sourceThread;
    bool sourceOnQueue = false, nestedRan = false;
    loop->add([&] {
        sourceThread = std::this_thread::get_id();
        sourceOnQueue = queue->isCurrent();
        // Waiting for the queue from its own thread would never end: the job runs at once.
        queue->postAndWait([&] { nestedRan = true; });
        sourceDone.set_value();
    });
    sourceDone.get_future().get();
    bool laterRan = false;
    queue->postAndWait([&] { laterRan = true; });

    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_EQ(sourceThread, jobThread);
    EXPECT_TRUE(sourceOnQueue);
    EXPECT_TRUE(nestedRan);
    EXPECT_TRUE(laterRan);
}

TEST(SerialQueueTest, AWaitThatRunsOutLeavesTheJobQueuedForItsTurn) {
    static auto* queue = new SerialQueue;
    std::atomic<bool> ran{false};
    queue->hold();
    EXPECT_FALSE(queue->postAndWaitAtMost([&] { ran = true; }, std::chrono::milliseconds(20)));
    EXPECT_EQ(queue->pending(), 1u);
    EXPECT_FALSE(ran);

    queue->release();
    queue->waitUntilQuiet();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace platform
