#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// Work in flight on the headless platform's own threads, and the serial queues that run it.
//
// Every thread the headless platform starts is the worker of a WorkQueue, and every WorkQueue
// reports to one tracker. A desktop backend's "run until idle" consults the tracker: the platform
// is quiet when no queue is running a job or has one it may run (jobs waiting on a held queue do
// not count), and no WorkInFlight token is alive. Whoever waits for the platform to become quiet
// or for new main-queue work waits with waitForActivity(); anything that may end such a wait
// (a job finished, a queue held or released, a main-queue post) calls signalActivity() or is
// signalled here already.
//
// The camera part owns this file; the headless desktop part (its main queue and user-initiated
// queue) uses it too, and so may another desktop backend paired with the headless camera:
//
//     for (;;) {
//         const auto seen = activityCount();
//         if (runOneMainJob()) continue;       // the backend's own main queue
//         if (workQuiet() && mainQueueEmpty()) break;
//         waitForActivity(seen);               // such a backend's dispatchMainAsync must call
//     }                                        // signalActivity() after queuing a job
//
// Fork safety: a fork (for instance a gtest death test in its default "fast" style) first waits
// until no queue runs a job. The child starts no threads (ThreadSanitizer forbids it after a
// multi-threaded fork); there, whoever waits for queued work (postAndWait, waitUntilQuiet,
// waitForActivity, ...) runs it on its own thread, in order, so queues keep working.
namespace platform::headless {

// A serial queue served by one thread of its own, started when first needed. Jobs run one at a
// time, in the order they were posted. Make queues with `new` and never delete them: the worker
// waits on its queue until the process ends.
class WorkQueue {
public:
    WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void post(std::function<void()> job);
    // Posts the job and waits until it has run, after everything posted before it (on a held
    // queue: until another thread releases it). On the queue's own thread the job runs at once
    // (waiting would never end).
    void postAndWait(std::function<void()> job);
    // The same, waiting at most `limit`: false when the wait ran out (the job stays queued).
    bool postAndWaitAtMost(std::function<void()> job, std::chrono::milliseconds limit);
    // While held, the queue accepts jobs but starts none (a job already running finishes).
    void hold();
    void release();
    bool isHeld() const;
    std::size_t pending() const;
    // Drops the jobs not started yet and waits for a running one (unless called from it).
    void discardPendingAndWait();
    // Waits until this queue is quiet: nothing running and nothing it may run.
    void waitUntilQuiet();
    // Whether the calling thread is this queue's worker.
    bool isCurrent() const;

    struct State;

private:
    State* state_;  // guarded by the tracker's lock; never freed
};

// Work under way on some thread that is not a WorkQueue's (for another backend's own threads):
// the platform is not quiet while a token lives.
class WorkInFlight {
public:
    WorkInFlight();
    ~WorkInFlight();
    WorkInFlight(const WorkInFlight&) = delete;
    WorkInFlight& operator=(const WorkInFlight&) = delete;
};

// Whether the calling thread is running a job of some WorkQueue.
bool onWorkQueue();

// True when no queue runs a job or has one it may run, and no WorkInFlight token lives.
bool workQuiet();
// Waits until workQuiet() holds. Must not be called from a queue's own job.
void waitUntilWorkQuiet();

// A counter that grows with every change of the tracker's state and every signalActivity().
std::uint64_t activityCount();
void signalActivity();
// Returns once activityCount() differs from `seen`.
void waitForActivity(std::uint64_t seen);

}  // namespace platform::headless
