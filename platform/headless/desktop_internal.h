#pragma once

#include "platform/headless/in_flight.h"

// Shared by the headless desktop's desktop_*.cpp files only.
namespace platform::headless::desktop_detail {

// The user-initiated queue. Never destroyed.
WorkQueue& userInitiatedQueue();
// The calling thread becomes the main thread.
void becomeMainThread();
// Drops the main-queue jobs not yet run; true when there were any.
bool discardMainJobs();
void clearStopRequest();

}  // namespace platform::headless::desktop_detail
