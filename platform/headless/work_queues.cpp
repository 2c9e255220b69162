#include "platform/headless/work_queues.h"

namespace platform::headless {

QueueGroup& workQueues() {
    // Never destroyed: workers may still wait on it while the process exits.
    static auto* const group = new QueueGroup;
    return *group;
}

}  // namespace platform::headless
