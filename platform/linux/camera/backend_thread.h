#pragma once

#include <glib.h>

#include <functional>

namespace platform::gst {

// One thread, started on first use and kept for the life of the process, runs a GLib main
// context for everything the camera backend does asynchronously: bus messages, device changes,
// busy watches and access answers. Observation handlers and completions run on it.
GMainContext* backendContext();

bool isBackendThread();

// Runs `job` later on the backend thread, also when called from it.
void postToBackend(std::function<void()> job);

// Runs `job` on the backend thread and waits for it; runs it at once when already there.
void runOnBackendAndWait(const std::function<void()>& job);

// Attaches `source` to the backend context; the callback set on it runs on the backend thread.
void attachToBackend(GSource* source);

}  // namespace platform::gst
