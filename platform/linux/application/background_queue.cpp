#include "platform/common/serial_queue.h"
#include "platform/dispatch.h"

namespace platform {

namespace {

SerialQueue& userInitiatedQueue() {
    // Never destroyed: its thread waits on it until the process ends.
    static auto* queue = new SerialQueue;
    return *queue;
}

}  // namespace

void dispatchUserInitiatedAsync(Job job) {
    userInitiatedQueue().post(std::move(job));
}

bool dispatchUserInitiatedSyncWaitingAtMost(Job job, std::chrono::milliseconds limit) {
    return userInitiatedQueue().postAndWaitAtMost(std::move(job), limit);
}

}  // namespace platform
