#pragma once

#include "platform/backend.h"
#include "platform/headless/work_queues.h"

// Shared by the headless desktop's desktop_*.cpp files only.
namespace platform::headless::desktop_detail {

// The user-initiated queue. Never destroyed.
SerialQueue& userInitiatedQueue();
// The calling thread becomes the main thread.
void becomeMainThread();
// Drops the main-queue jobs not yet run; true when there were any.
bool discardMainJobs();
void clearStopRequest();

void runEventLoop();
// The headless desktop's backend table.
const backend::DesktopBackend& backendTable();

}  // namespace platform::headless::desktop_detail
