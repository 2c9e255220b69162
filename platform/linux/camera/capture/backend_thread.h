#pragma once

#include <glib.h>

#include "platform/common/serial_queue.h"

namespace platform::gst {

// One queue, whose thread is started on first use and kept for the life of the process, runs a
// GLib main context besides its jobs, for everything the camera backend does asynchronously: bus
// messages, device changes, busy watches and access answers. Observation handlers and
// completions run on it.
SerialQueue& backendQueue();

// Attaches `source` to the backend context; the callback set on it runs on the backend thread.
void attachToBackend(GSource* source);

}  // namespace platform::gst
