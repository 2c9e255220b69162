#pragma once

#include <chrono>
#include <functional>

namespace platform {

using Job = std::function<void()>;

// The main queue: jobs run one at a time on the main thread, in the order they were posted.
void dispatchMainAsync(Job job);

// One serial background queue of user-initiated quality of service. Jobs run one at a time,
// in the order they were posted, never on the main thread.
void dispatchUserInitiatedAsync(Job job);

// Runs the job on the user-initiated queue after everything posted before it, and waits at most
// `limit`: true when the job has run, false when the wait ran out first (the job stays queued,
// and runs when its turn comes, if ever).
bool dispatchUserInitiatedSyncWaitingAtMost(Job job, std::chrono::milliseconds limit);

bool isMainThread();

}  // namespace platform
