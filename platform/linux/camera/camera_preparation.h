#pragma once

namespace platform::gst {

// Makes ahead what the camera's first use needs and takes long to make: GStreamer itself, the
// desktop's camera portal found on the session bus (or, without a portal, the device providers
// with their cameras), and the plugins of the capture pipeline. Meant for a thread of its
// own while the program starts; a first use that comes earlier waits for the part still being made,
// then finds it done.
void prepareCamera();

}  // namespace platform::gst
