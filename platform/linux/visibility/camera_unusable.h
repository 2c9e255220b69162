#pragma once

#include <string>

// Why a camera that is there, and allowed, gives no picture: told by the camera backend, shown
// by the tray beside the denied camera it leads to.
namespace platform::linux_desktop {

// Any thread. An empty reason: nothing wrong with the camera.
void setCameraUnusableReason(const std::string& reason);
// One sentence for the user; empty when the camera is usable.
std::string cameraUnusableReason();

}  // namespace platform::linux_desktop
