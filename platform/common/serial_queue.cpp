#include "platform/common/serial_queue.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <thread>
#include <utility>

namespace platform {

struct QueueGroup::QueueState {
    QueueState(QueueGroup& owner, SerialQueue::EventLoop eventLoop)
        : group(owner), loop(std::move(eventLoop)) {}

    QueueGroup& group;
    std::deque<Job> jobs;
    bool held = false;
    bool running = false;
    bool threadStarted = false;
    std::thread::id worker;
    SerialQueue::EventLoop loop;
    // Made anew in a forked child, where the parent's waiters no longer exist.
    std::condition_variable wake;

    bool mayRun() const { return !jobs.empty() && !held; }
    bool quiet() const { return !running && !mayRun(); }
};

thread_local QueueGroup::QueueState* QueueGroup::currentQueue = nullptr;

void QueueGroup::bumpLocked() {
    ++activity_;
    changed_.notify_all();
}

bool QueueGroup::queuesQuietLocked(bool exceptCallingThread) const {
    const auto self = std::this_thread::get_id();
    return std::all_of(queues_.begin(), queues_.end(), [&](const QueueState* queue) {
        return queue->quiet() || (exceptCallingThread && queue->worker == self);
    });
}

// Runs one job that may run, of a queue not running one, on the calling thread. Only in a forked
// child: elsewhere every queue has its thread.
bool QueueGroup::runOneInlineLocked(std::unique_lock<std::mutex>& lock) {
    if (!forkedChild_)
        return false;
    for (auto* queue : queues_) {
        if (queue->running || !queue->mayRun())
            continue;
        auto job = std::move(queue->jobs.front());
        queue->jobs.pop_front();
        queue->running = true;
        auto* outer = std::exchange(currentQueue, queue);
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        currentQueue = outer;
        queue->running = false;
        bumpLocked();
        return true;
    }
    return false;
}

// Waits for `done`; in a forked child, runs queued jobs meanwhile.
template <typename Predicate>
void QueueGroup::waitLocked(std::unique_lock<std::mutex>& lock, Predicate done) {
    while (!done()) {
        if (!runOneInlineLocked(lock))
            changed_.wait(lock);
    }
}

// The same until `deadline`: whether `done` held in time.
template <typename Predicate>
bool QueueGroup::waitLockedUntil(std::unique_lock<std::mutex>& lock, Predicate done,
                                 std::chrono::steady_clock::time_point deadline) {
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (!runOneInlineLocked(lock))
            changed_.wait_until(lock, deadline);
    }
    return true;
}

void QueueGroup::startWorkerLocked(QueueState& queue) {
    if (queue.threadStarted || forkedChild_)
        return;
    queue.threadStarted = true;
    std::thread([this, &queue] { workLoop(queue); }).detach();
}

void QueueGroup::workLoop(QueueState& queue) {
    std::unique_lock lock(mutex_);
    queue.worker = std::this_thread::get_id();
    currentQueue = &queue;
    for (;;) {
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
        job();
        job = nullptr;  // whatever the job holds goes before the queue counts as quiet
        lock.lock();
        queue.running = false;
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
    return queuesQuietLocked(false);
}

void QueueGroup::waitUntilQuiet() {
    std::unique_lock lock(mutex_);
    waitLocked(lock, [&] { return queuesQuietLocked(false); });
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
    waitLocked(lock, [&] { return activity_ != seen; });
}

bool QueueGroup::isCurrent() const {
    return currentQueue != nullptr && &currentQueue->group == this;
}

// The lock is kept across the fork, so the child starts with consistent queues and no job half
// done on a thread it does not have.
void QueueGroup::prepareFork() {
    std::unique_lock lock(mutex_);
    waitLocked(lock, [&] { return queuesQuietLocked(true); });
    lock.release();
}

void QueueGroup::parentAfterFork() {
    mutex_.unlock();
}

void QueueGroup::childAfterFork() {
    const auto self = std::this_thread::get_id();
    // The parent's waiters are gone: new condition variables (the old are abandoned, not
    // destroyed, as destroying one with waiters is undefined).
    new (&changed_) std::condition_variable;
    forkedChild_ = true;
    for (auto* queue : queues_) {
        new (&queue->wake) std::condition_variable;
        if (queue->worker == self)
            continue;  // the forking job goes on in the child on this very thread
        queue->threadStarted = false;
        queue->worker = {};
        queue->running = false;
    }
    mutex_.unlock();
}

SerialQueue::SerialQueue() : SerialQueue(*new QueueGroup, {}) {}

SerialQueue::SerialQueue(QueueGroup& group) : SerialQueue(group, {}) {}

SerialQueue::SerialQueue(EventLoop loop) : SerialQueue(*new QueueGroup, std::move(loop)) {}

SerialQueue::SerialQueue(QueueGroup& group, EventLoop loop)
    : group_(group), state_(new QueueGroup::QueueState(group, std::move(loop))) {
    std::lock_guard lock(group_.mutex_);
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
    if (isCurrent()) {
        job();
        return true;
    }
    const bool bounded = limit != std::chrono::milliseconds::max();
    const auto deadline = bounded ? std::chrono::steady_clock::now() + limit
                                  : std::chrono::steady_clock::time_point::max();
    std::unique_lock lock(group_.mutex_);
    // Guarded by the group's lock; shared with the job, which may run after the wait gave up.
    auto done = std::make_shared<bool>(false);
    state_->jobs.push_back([job = std::move(job), done, group = &group_] {
        job();
        std::lock_guard doneLock(group->mutex_);
        *done = true;
        group->bumpLocked();
    });
    group_.startWorkerLocked(*state_);
    wakeLocked();
    group_.bumpLocked();
    if (!bounded) {
        group_.waitLocked(lock, [&] { return *done; });
        return true;
    }
    return group_.waitLockedUntil(
        lock, [&] { return *done; }, deadline);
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
    std::deque<Job> dropped;  // destroyed after the lock is given back
    std::unique_lock lock(group_.mutex_);
    dropped.swap(state_->jobs);
    if (QueueGroup::currentQueue != state_)
        group_.waitLocked(lock, [&] { return !state_->running; });
    group_.bumpLocked();
}

void SerialQueue::waitUntilQuiet() {
    std::unique_lock lock(group_.mutex_);
    if (QueueGroup::currentQueue == state_)
        return;
    group_.waitLocked(lock, [&] { return state_->quiet(); });
}

bool SerialQueue::isCurrent() const {
    return QueueGroup::currentQueue == state_;
}

}  // namespace platform
