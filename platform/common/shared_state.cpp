/*
 * Returns the process-wide singletons to a fresh state: event handlers, hot keys, observers, the
 * application delegate and the argument list.
 */
#include "platform/backend.h"
#include "platform/common/event_registry.h"

namespace platform::backend {

void resetSharedState() {
    forgetEventHandlersAndHotKeys();
    NotificationCenter::defaultCenter().removeAllObservers();
    Application::sharedApplication().setDelegate(nullptr);
    setProcessArguments(0, nullptr);
}

}  // namespace platform::backend
