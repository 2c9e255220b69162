#pragma once

#include <functional>

// Whether a compositing manager runs on our X screen: it owns the _NET_WM_CM_S<screen>
// selection. Without one, translucent windows are drawn opaque.
namespace platform::linux_desktop {

bool compositorRunning();
// Called on the main thread whenever a compositor starts or stops; handlers stay for the life of
// the process.
void onCompositorChange(std::function<void(bool running)> handler);

}  // namespace platform::linux_desktop
