#pragma once

namespace platform::gst {

// Initialises GStreamer once for the process; every entry point of the camera backend calls it.
void ensureGstreamer();

// Takes the debug levels GStreamer is asked for out of the environment, as ensureGstreamer does
// first: called on the main thread before another thread initialises GStreamer, so that no
// thread changes the environment while others read it.
void takeDebugLevelsFromEnvironment();

}  // namespace platform::gst
