/*
 * Serial queues that each own a detached worker thread, with every queue's state kept in a
 * QueueState guarded by the one mutex of its group. Posting appends a job, starts the thread on
 * first use, wakes it and bumps the group's activity counter. The worker takes one job at a time
 * and runs it with the lock released. Every state change bumps the counter and notifies one
 * group-wide condition variable, and every wait rechecks its own predicate against it. A
 * thread-local pointer lets a queue tell that it is being called from its own thread, so that
 * waits which could never end are skipped.
 */
#include "platform/common/serial_queue.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <thread>
#include <utility>

namespace platform {

struct QueueGroup::QueueState {
    explicit QueueState(SerialQueue::EventLoop eventLoop) : loop(std::move(eventLoop)) {}

    std::deque<Job> jobs;
    bool held = false;
    bool running = false;
    bool threadStarted = false;
    SerialQueue::EventLoop loop;
    std::condition_variable wake;

    // A held queue with waiting jobs may not run, so it counts as quiet.
    bool mayRun() const { return !jobs.empty() && !held; }
    bool quiet() const { return !running && !mayRun(); }
};

thread_local QueueGroup::QueueState* QueueGroup::currentQueue = nullptr;

// The counter is raised before notifying, so that a waitForActivity caller that compares it with
// the value it saw cannot miss a change made while it was not yet waiting.
void QueueGroup::bumpLocked() {
    ++activity_;
    changed_.notify_all();
}

bool QueueGroup::queuesQuietLocked() const {
    return std::all_of(queues_.begin(), queues_.end(),
                       [](const QueueState* queue) { return queue->quiet(); });
}

void QueueGroup::startWorkerLocked(QueueState& queue) {
    if (queue.threadStarted)
        return;
    queue.threadStarted = true;
    // The detached thread keeps `this` and a reference to the queue state for the rest of the
    // process.
    std::thread([this, &queue] { workLoop(queue); }).detach();
}

void QueueGroup::workLoop(QueueState& queue) {
    std::unique_lock lock(mutex_);
    currentQueue = &queue;
    for (;;) {
        // With an event loop, the thread blocks in iterate(true) rather than on the condition
        // variable; wakeLocked calls loop.wake so that a post or a release ends that wait.
        if (!queue.mayRun()) {
            if (queue.loop.iterate) {
                lock.unlock();
                queue.loop.iterate(true);
                lock.lock();
            } else {
                queue.wake.wait(lock);
            }
            continue;
        }
        auto job = std::move(queue.jobs.front());
        queue.jobs.pop_front();
        queue.running = true;
        lock.unlock();
        // The job runs without the lock, so it may post to any queue of the group, including its
        // own.
        job();
        job = nullptr;  // whatever the job holds goes before the queue counts as quiet
        lock.lock();
        queue.running = false;
        // The bump comes after running is cleared, so waiters on quiet() see the queue as done.
        bumpLocked();
        if (queue.loop.iterate) {
            // The loop's sources get their turn however many jobs come.
            lock.unlock();
            queue.loop.iterate(false);
            lock.lock();
        }
    }
}

bool QueueGroup::quiet() {
    std::lock_guard lock(mutex_);
    return queuesQuietLocked();
}

// The predicate runs under the group lock, and changed_ is notified by every bump, so any queue
// going quiet wakes this wait.
void QueueGroup::waitUntilQuiet() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queuesQuietLocked(); });
}

std::uint64_t QueueGroup::activityCount() {
    std::lock_guard lock(mutex_);
    return activity_;
}

void QueueGroup::signalActivity() {
    std::lock_guard lock(mutex_);
    bumpLocked();
}

void QueueGroup::waitForActivity(std::uint64_t seen) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return activity_ != seen; });
}

// A group of its own made with new, which like the queue's thread is never freed in this code.
SerialQueue::SerialQueue() : SerialQueue(*new QueueGroup, {}) {}

SerialQueue::SerialQueue(QueueGroup& group) : SerialQueue(group, {}) {}

SerialQueue::SerialQueue(EventLoop loop) : SerialQueue(*new QueueGroup, std::move(loop)) {}

SerialQueue::SerialQueue(QueueGroup& group, EventLoop loop)
    : group_(group), state_(new QueueGroup::QueueState(std::move(loop))) {
    std::lock_guard lock(group_.mutex_);
    // Registered under the lock, so quiet() counts the new queue from the first post on.
    group_.queues_.push_back(state_);
}

void SerialQueue::wakeLocked() {
    state_->wake.notify_one();
    if (state_->loop.wake)
        state_->loop.wake();
}

void SerialQueue::post(Job job) {
    std::lock_guard lock(group_.mutex_);
    state_->jobs.push_back(std::move(job));
    group_.startWorkerLocked(*state_);
    wakeLocked();
    group_.bumpLocked();
}

void SerialQueue::postAndWait(Job job) {
    postAndWaitAtMost(std::move(job), std::chrono::milliseconds::max());
}

bool SerialQueue::postAndWaitAtMost(Job job, std::chrono::milliseconds limit) {
    // On the queue's own thread the wait could never end, so the job runs inline, ahead of any
    // jobs already queued.
    if (isCurrent()) {
        job();
        return true;
    }
    // milliseconds::max() means no limit; adding it to now() would overflow.
    const bool bounded = limit != std::chrono::milliseconds::max();
    const auto deadline = bounded ? std::chrono::steady_clock::now() + limit
                                  : std::chrono::steady_clock::time_point::max();
    std::unique_lock lock(group_.mutex_);
    // Guarded by the group's lock; shared with the job, which may run after the wait gave up.
    auto done = std::make_shared<bool>(false);
    state_->jobs.push_back([job = std::move(job), done, group = &group_] {
        job();
        // The flag is set under the group lock so the waiter's predicate reads it consistently,
        // and the bump wakes that waiter.
        std::lock_guard doneLock(group->mutex_);
        *done = true;
        group->bumpLocked();
    });
    group_.startWorkerLocked(*state_);
    wakeLocked();
    group_.bumpLocked();
    if (!bounded) {
        group_.changed_.wait(lock, [&] { return *done; });
        return true;
    }
    // When the deadline passes, wait_until returns the predicate's value, so a job that finished
    // at the deadline still reports true.
    return group_.changed_.wait_until(lock, deadline, [&] { return *done; });
}

void SerialQueue::hold() {
    std::lock_guard lock(group_.mutex_);
    state_->held = true;
    group_.bumpLocked();
}

void SerialQueue::release() {
    std::lock_guard lock(group_.mutex_);
    state_->held = false;
    wakeLocked();
    group_.bumpLocked();
}

std::size_t SerialQueue::pending() const {
    std::lock_guard lock(group_.mutex_);
    return state_->jobs.size();
}

void SerialQueue::discardPendingAndWait() {
    // Declared before the lock, so it is destroyed after the lock; destructors of captured objects
    // may then post to or lock the group without blocking on this thread's own lock.
    std::deque<Job> dropped;  // destroyed after the lock is given back
    std::unique_lock lock(group_.mutex_);
    dropped.swap(state_->jobs);
    // On the queue's own thread running is true for the caller itself, so waiting would never end.
    if (!isCurrent())
        group_.changed_.wait(lock, [&] { return !state_->running; });
    group_.bumpLocked();
}

void SerialQueue::waitUntilQuiet() {
    std::unique_lock lock(group_.mutex_);
    // From a job of this queue, running stays true until the job returns, so the wait is skipped.
    if (isCurrent())
        return;
    group_.changed_.wait(lock, [&] { return state_->quiet(); });
}

bool SerialQueue::isCurrent() const {
    return QueueGroup::currentQueue == state_;
}

}  // namespace platform
