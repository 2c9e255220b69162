#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/desktop.h"

namespace platform::linux_desktop {

// Calls `onFrame` on the main thread when a capture session shown in a window has a new frame.
// Camera threads deliver frames; a fast camera does not pile up jobs on a busy main queue, and
// nothing is called once the watch is gone.
class FrameWatch {
public:
    explicit FrameWatch(std::function<void()> onFrame);
    ~FrameWatch();
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // Adds the sessions of the window's preview layers not watched yet.
    void watch(const Window& model);

    // Whether a frame has been announced to the main thread yet.
    bool frameSeen() const;

    // Whether the window has a picture to show: a frame in one of its sessions, or no session
    // to wait for. A window shown before its camera's first frame would show the desktop a
    // picture without the camera in it.
    bool hasPicture() const;

private:
    struct Signal;
    std::shared_ptr<Signal> signal_;
    std::vector<std::shared_ptr<CaptureSession>> sessions_;
};

}  // namespace platform::linux_desktop
