#pragma once

#include <functional>
#include <string>

// Why the camera gives no picture when the cause is not the user's answer, told by the camera
// backend and shown by the tray: a reason that leads to the denied camera (no mode it can show, a
// missing plugin, a camera portal that went away or hangs), or the service that carries the
// picture (PipeWire) missing while the camera is wanted, when the picture cannot come whatever
// the program does.
namespace platform::linux_desktop {

// Any thread. An empty reason: nothing wrong with the camera.
void setCameraUnusableReason(const std::string& reason);
// One sentence for the user; empty when the camera is usable.
std::string cameraUnusableReason();

// Any thread.
bool cameraServiceMissing();
void setCameraServiceMissing(bool missing);

// A change of either calls the handlers, on the thread that made it; they stay for the life of
// the process.
void onCameraUnusableChange(std::function<void()> handler);

}  // namespace platform::linux_desktop
