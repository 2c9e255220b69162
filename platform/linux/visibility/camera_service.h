#pragma once

#include <functional>

// Whether the service that carries the camera's picture (PipeWire) is missing while the camera
// is wanted: the picture then cannot come, whatever the program does, and the tray says why.
namespace platform::linux_desktop {

// Any thread.
bool cameraServiceMissing();
// Any thread; a change calls the handlers, on the calling thread.
void setCameraServiceMissing(bool missing);
// For the life of the process.
void onCameraServiceChange(std::function<void()> handler);

}  // namespace platform::linux_desktop
