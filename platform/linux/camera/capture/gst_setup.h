#pragma once

namespace platform::gst {

// Initialises GStreamer once for the process; every entry point of the camera backend calls it.
void ensureGstreamer();

}  // namespace platform::gst
