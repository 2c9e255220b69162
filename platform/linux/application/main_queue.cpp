#include "platform/linux/application/main_queue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/dispatch.h"

namespace platform {

namespace {

// Static initialisation runs on the thread that enters main.
const std::thread::id mainThreadId = std::this_thread::get_id();

const QEvent::Type drainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Jobs wait in our own list rather than as one Qt event each, so they may be posted from any
// thread before the Qt application exists; one posted event drains what has gathered.
class MainQueue {
public:
    void post(Job job) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        scheduleDrainLocked();
    }

    // On the main thread, so the receiver of the drain events lives there.
    void applicationReady() {
        std::lock_guard lock(mutex_);
        receiver_ = new Receiver(*this);
        if (!jobs_.empty())
            scheduleDrainLocked();
    }

private:
    class Receiver : public QObject {
    public:
        explicit Receiver(MainQueue& queue) : queue_(queue) {}

    protected:
        bool event(QEvent* event) override {
            if (event->type() != drainEvent)
                return QObject::event(event);
            queue_.drain();
            return true;
        }

    private:
        MainQueue& queue_;
    };

    void drain() {
        std::deque<Job> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(jobs_);
            drainScheduled_ = false;
        }
        for (auto& job : batch)
            job();
    }

    void scheduleDrainLocked() {
        if (!receiver_ || drainScheduled_)
            return;
        drainScheduled_ = true;
        QCoreApplication::postEvent(receiver_, new QEvent(drainEvent));
    }

    std::mutex mutex_;
    std::deque<Job> jobs_;
    Receiver* receiver_ = nullptr;
    bool drainScheduled_ = false;
};

MainQueue& mainQueue() {
    // Never destroyed: other threads may still post while the process exits.
    static auto* queue = new MainQueue;
    return *queue;
}

}  // namespace

void dispatchMainAsync(Job job) {
    mainQueue().post(std::move(job));
}

bool isMainThread() {
    return std::this_thread::get_id() == mainThreadId;
}

}  // namespace platform

namespace platform::linux_desktop {

void mainQueueApplicationReady() {
    mainQueue().applicationReady();
}

}  // namespace platform::linux_desktop
