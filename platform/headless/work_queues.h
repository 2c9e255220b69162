#pragma once

#include "platform/common/serial_queue.h"

namespace platform::headless {

// The group of every queue the headless platform makes: each thread it starts serves one, so a
// desktop backend's "run until idle" can ask whether they are all quiet. The camera part owns it;
// the headless desktop part uses it too, and so may another desktop backend paired with the
// headless camera.
QueueGroup& workQueues();

}  // namespace platform::headless
