#pragma once

#include <string>

// Why the camera could not be had, when the cause was not the user's answer: the tray's tooltip
// tells it beside the denied camera, which is all the system itself shows.
namespace platform::linux_desktop {

// Any thread; before the camera flow learns of the failure.
void setCameraFailureReason(const std::string& reason);
// Any thread; empty while no such failure happened.
std::string cameraFailureReason();

}  // namespace platform::linux_desktop
