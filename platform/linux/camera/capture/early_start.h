#pragma once

namespace platform::gst {

// The camera's work that needs nobody's answer, begun on a thread of its own while the toolkit
// and the tray start, so that the launch finds it done when it asks for the camera: GStreamer's
// start, the camera portal's status query, then, once desktopClaimed() says this process is the
// desktop's only instance, the device providers' start (PipeWire's included), the default
// camera's lookup and the loading of the plugins its pipeline needs. The answers go where the
// camera calls find them (GStreamer's registry, the providers, the portal's status for its
// first query); nothing here logs, opens the camera or decides anything. Main thread.
void startEarly();
void desktopClaimed();

}  // namespace platform::gst
