#pragma once

#include <functional>

namespace platform {

using Job = std::function<void()>;

// The main queue: jobs run one at a time on the main thread, in the order they were posted.
void dispatchMainAsync(Job job);

// One serial background queue of user-initiated quality of service. Jobs run one at a time,
// in the order they were posted, never on the main thread.
void dispatchUserInitiatedAsync(Job job);

// Runs the job on the user-initiated queue after everything posted before it, and waits.
void dispatchUserInitiatedSync(Job job);

bool isMainThread();

}  // namespace platform
