#pragma once

#include <string>

// Why the camera gives no picture when the cause is not the user's answer (no mode it can show,
// a missing plugin, a camera portal that went away or hangs): told by the camera backend, shown by
// the tray beside the denied camera it leads to.
namespace platform::linux_desktop {

// Any thread. An empty reason: nothing wrong with the camera.
void setCameraUnusableReason(const std::string& reason);
// One sentence for the user; empty when the camera is usable.
std::string cameraUnusableReason();

}  // namespace platform::linux_desktop
