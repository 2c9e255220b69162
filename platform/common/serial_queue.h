#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/dispatch.h"

// Serial queues, each served by one thread of its own: every background thread of every backend
// is one.
//
// Queues belong to a group, whose one lock guards them all, so that the group can tell whether
// all of them are quiet: no queue runs a job or has one it may run (jobs waiting on a held queue
// do not count). The headless platform's "run until idle" is built on that:
//
//     for (;;) {
//         const auto seen = group.activityCount();
//         if (runOneMainJob()) continue;       // the caller's own main queue
//         if (group.quiet() && mainQueueEmpty()) break;
//         group.waitForActivity(seen);         // posting to that main queue must call
//     }                                        // group.signalActivity()
namespace platform {

class SerialQueue;

class QueueGroup {
public:
    QueueGroup() = default;
    QueueGroup(const QueueGroup&) = delete;
    QueueGroup& operator=(const QueueGroup&) = delete;

    // True when no queue of the group runs a job or has one it may run.
    bool quiet();
    // Waits until quiet() holds. Not from a job of the group's queues.
    void waitUntilQuiet();
    // A counter that grows with every change of the queues' state and every signalActivity().
    std::uint64_t activityCount();
    void signalActivity();
    // Returns once activityCount() differs from `seen`.
    void waitForActivity(std::uint64_t seen);

private:
    friend class SerialQueue;
    struct QueueState;

    void bumpLocked();
    bool queuesQuietLocked() const;
    void startWorkerLocked(QueueState& queue);
    void workLoop(QueueState& queue);

    // The queue whose thread the calling thread is.
    static thread_local QueueState* currentQueue;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t activity_ = 0;
    std::vector<QueueState*> queues_;
};

// Jobs run one at a time, in the order they were posted, on the queue's thread, which starts with
// the first job. Make queues with `new` and never delete them: the thread waits on its queue until
// the process ends.
class SerialQueue {
public:
    // A loop the queue's thread runs besides its jobs (a GLib main context, say).
    struct EventLoop {
        // Dispatches what the loop has ready; with `mayBlock`, first waits for something to be
        // ready or for wake().
        std::function<void(bool mayBlock)> iterate;
        // Ends the wait of iterate(true), from any thread, also when it comes before the wait.
        std::function<void()> wake;
    };

    // In a group of its own.
    SerialQueue();
    explicit SerialQueue(QueueGroup& group);
    // The thread gives the loop a turn after each job, and waits in it while there is none.
    explicit SerialQueue(EventLoop loop);
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(Job job);
    // Posts the job and waits until it has run, after everything posted before it (on a held
    // queue: until another thread releases it). On the queue's own thread the job runs at once
    // (waiting would never end).
    void postAndWait(Job job);
    // The same, waiting at most `limit`: false when the wait ran out (the job stays queued).
    bool postAndWaitAtMost(Job job, std::chrono::milliseconds limit);
    // While held, the queue accepts jobs but starts none (a job already running finishes).
    void hold();
    void release();
    std::size_t pending() const;
    // Drops the jobs not started yet and waits for a running one (unless called from it).
    void discardPendingAndWait();
    // Waits until this queue is quiet: nothing running and nothing it may run.
    void waitUntilQuiet();
    // Whether the calling thread is this queue's own.
    bool isCurrent() const;

private:
    SerialQueue(QueueGroup& group, EventLoop loop);
    void wakeLocked();

    QueueGroup& group_;
    QueueGroup::QueueState* state_;  // guarded by the group's lock; never freed
};

}  // namespace platform
