#include "platform/headless/work_queues.h"

#include <pthread.h>

namespace platform::headless {

QueueGroup& workQueues() {
    // Never destroyed: workers may still wait on it while the process exits.
    static QueueGroup* const group = [] {
        auto* made = new QueueGroup;
        ::pthread_atfork([] { workQueues().prepareFork(); }, [] { workQueues().parentAfterFork(); },
                         [] { workQueues().childAfterFork(); });
        return made;
    }();
    return *group;
}

}  // namespace platform::headless
