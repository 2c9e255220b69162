#include "platform/headless/in_flight.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace platform::headless {

struct WorkQueue::State {
    std::deque<std::function<void()>> jobs;
    bool held = false;
    bool running = false;
    bool threadStarted = false;
    std::thread::id worker;
    // Made anew in a forked child, where the parent's waiters no longer exist.
    std::condition_variable wake;

    bool mayRun() const { return !jobs.empty() && !held; }
    bool quiet() const { return !running && !mayRun(); }
};

namespace {

// The queue whose job the calling thread is running, if any.
thread_local WorkQueue::State* currentQueue = nullptr;

struct Tracker {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t activity = 0;
    std::size_t external = 0;
    std::vector<WorkQueue::State*> queues;
    // In a forked child no thread is started (sanitizers forbid it): whoever waits for queued work
    // runs it on its own thread.
    bool forkedChild = false;

    void bumpLocked() {
        ++activity;
        changed.notify_all();
    }
    bool queuesQuietLocked(std::thread::id except = {}) const {
        return std::all_of(queues.begin(), queues.end(), [&](const WorkQueue::State* queue) {
            return queue->quiet() || (except != std::thread::id{} && queue->worker == except);
        });
    }
    bool quietLocked() const { return external == 0 && queuesQuietLocked(); }
};

Tracker& tracker();

// Runs one job that may run, of a queue not running one, on the calling thread. Only in a forked
// child: elsewhere every queue has its worker.
bool runOneInlineLocked(Tracker& t, std::unique_lock<std::mutex>& lock) {
    if (!t.forkedChild)
        return false;
    for (auto* queue : t.queues) {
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
        t.bumpLocked();
        return true;
    }
    return false;
}

// Waits for `done`; in a forked child, runs queued jobs meanwhile.
template <typename Predicate>
void waitLocked(Tracker& t, std::unique_lock<std::mutex>& lock, Predicate done) {
    while (!done()) {
        if (!runOneInlineLocked(t, lock))
            t.changed.wait(lock);
    }
}

// The same until `deadline`: whether `done` held in time.
template <typename Predicate>
bool waitLockedUntil(Tracker& t, std::unique_lock<std::mutex>& lock, Predicate done,
                     std::chrono::steady_clock::time_point deadline) {
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (!runOneInlineLocked(t, lock))
            t.changed.wait_until(lock, deadline);
    }
    return true;
}

// Before a fork: wait until no other queue runs a job, and keep the lock across the fork, so the
// child starts with consistent queues and no job half done on a thread it does not have.
void beforeFork() {
    Tracker& t = tracker();
    std::unique_lock lock(t.mutex);
    const auto self = std::this_thread::get_id();
    waitLocked(t, lock, [&] { return t.queuesQuietLocked(self); });
    lock.release();
}

void afterForkInParent() {
    tracker().mutex.unlock();
}

void afterForkInChild() {
    Tracker& t = tracker();
    const auto self = std::this_thread::get_id();
    // The parent's waiters are gone: new condition variables (the old are abandoned, not
    // destroyed, as destroying one with waiters is undefined).
    new (&t.changed) std::condition_variable;
    t.external = 0;
    t.forkedChild = true;
    for (auto* queue : t.queues) {
        new (&queue->wake) std::condition_variable;
        if (queue->worker == self)
            continue;  // the forking job goes on in the child on this very thread
        queue->threadStarted = false;
        queue->worker = {};
        queue->running = false;
    }
    t.mutex.unlock();
}

Tracker& tracker() {
    // Never destroyed: workers may still wait on it while the process exits.
    static Tracker* instance = [] {
        auto* made = new Tracker;
        ::pthread_atfork(beforeFork, afterForkInParent, afterForkInChild);
        return made;
    }();
    return *instance;
}

void workLoop(WorkQueue::State* queue) {
    Tracker& t = tracker();
    std::unique_lock lock(t.mutex);
    queue->worker = std::this_thread::get_id();
    currentQueue = queue;
    for (;;) {
        queue->wake.wait(lock, [queue] { return !queue->running && queue->mayRun(); });
        auto job = std::move(queue->jobs.front());
        queue->jobs.pop_front();
        queue->running = true;
        lock.unlock();
        job();
        job = nullptr;  // whatever the job holds goes before the queue counts as quiet
        lock.lock();
        queue->running = false;
        t.bumpLocked();
    }
}

void startWorkerLocked(Tracker& t, WorkQueue::State* queue) {
    if (queue->threadStarted || t.forkedChild)
        return;
    queue->threadStarted = true;
    std::thread([queue] { workLoop(queue); }).detach();
}

}  // namespace

WorkQueue::WorkQueue() : state_(new State) {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    t.queues.push_back(state_);
}

void WorkQueue::post(std::function<void()> job) {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    state_->jobs.push_back(std::move(job));
    startWorkerLocked(t, state_);
    state_->wake.notify_one();
    t.bumpLocked();
}

void WorkQueue::postAndWait(std::function<void()> job) {
    postAndWaitAtMost(std::move(job), std::chrono::milliseconds::max());
}

bool WorkQueue::postAndWaitAtMost(std::function<void()> job, std::chrono::milliseconds limit) {
    if (isCurrent()) {
        job();
        return true;
    }
    const bool bounded = limit != std::chrono::milliseconds::max();
    const auto deadline = bounded ? std::chrono::steady_clock::now() + limit
                                  : std::chrono::steady_clock::time_point::max();
    Tracker& t = tracker();
    std::unique_lock lock(t.mutex);
    auto done = std::make_shared<bool>(false);  // guarded by the tracker's lock
    state_->jobs.push_back([job = std::move(job), done] {
        job();
        std::lock_guard doneLock(tracker().mutex);
        *done = true;
        tracker().bumpLocked();
    });
    startWorkerLocked(t, state_);
    state_->wake.notify_one();
    t.bumpLocked();
    if (!bounded) {
        waitLocked(t, lock, [&] { return *done; });
        return true;
    }
    return waitLockedUntil(
        t, lock, [&] { return *done; }, deadline);
}

void WorkQueue::hold() {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    state_->held = true;
    t.bumpLocked();
}

void WorkQueue::release() {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    state_->held = false;
    state_->wake.notify_one();
    t.bumpLocked();
}

bool WorkQueue::isHeld() const {
    std::lock_guard lock(tracker().mutex);
    return state_->held;
}

std::size_t WorkQueue::pending() const {
    std::lock_guard lock(tracker().mutex);
    return state_->jobs.size();
}

void WorkQueue::discardPendingAndWait() {
    std::deque<std::function<void()>> dropped;  // destroyed after the lock is given back
    Tracker& t = tracker();
    std::unique_lock lock(t.mutex);
    dropped.swap(state_->jobs);
    if (currentQueue != state_)
        waitLocked(t, lock, [&] { return !state_->running; });
    t.bumpLocked();
}

void WorkQueue::waitUntilQuiet() {
    Tracker& t = tracker();
    std::unique_lock lock(t.mutex);
    if (currentQueue == state_)
        return;
    waitLocked(t, lock, [&] { return state_->quiet(); });
}

bool WorkQueue::isCurrent() const {
    return currentQueue == state_;
}

bool onWorkQueue() {
    return currentQueue != nullptr;
}

WorkInFlight::WorkInFlight() {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    ++t.external;
    t.bumpLocked();
}

WorkInFlight::~WorkInFlight() {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    if (t.external > 0)  // a forked child starts from zero
        --t.external;
    t.bumpLocked();
}

bool workQuiet() {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    return t.quietLocked();
}

void waitUntilWorkQuiet() {
    Tracker& t = tracker();
    std::unique_lock lock(t.mutex);
    waitLocked(t, lock, [&] { return t.quietLocked(); });
}

std::uint64_t activityCount() {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    return t.activity;
}

void signalActivity() {
    Tracker& t = tracker();
    std::lock_guard lock(t.mutex);
    t.bumpLocked();
}

void waitForActivity(std::uint64_t seen) {
    Tracker& t = tracker();
    std::unique_lock lock(t.mutex);
    waitLocked(t, lock, [&] { return t.activity != seen; });
}

}  // namespace platform::headless
