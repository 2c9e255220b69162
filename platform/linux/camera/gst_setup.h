#pragma once

namespace platform::gst {

// Initialises GStreamer once for the process; every entry point of the camera backend calls it.
void ensureGstreamer();

// Takes GStreamer's debug levels (GST_DEBUG) out of the environment, for ensureGstreamer to apply
// once its own log writer is installed. A program whose threads may read the environment while
// GStreamer starts calls it before they run; ensureGstreamer does it otherwise.
void setAsideDebugLevels();

}  // namespace platform::gst
