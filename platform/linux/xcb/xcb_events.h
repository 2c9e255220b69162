#pragma once

#include <xcb/xcb.h>

#include <functional>

class QCoreApplication;

namespace platform::linux_desktop {

// Sees every X event Qt reads, on the main thread, before Qt handles it; returns true when the
// event is ours and Qt must not see it.
using XcbEventListener = std::function<bool(const xcb_generic_event_t& event)>;

void installXcbEventFilter(QCoreApplication& app);
// Listeners stay for the life of the process.
void addXcbEventListener(XcbEventListener listener);

}  // namespace platform::linux_desktop
