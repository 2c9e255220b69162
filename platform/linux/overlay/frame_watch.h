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

    // Whether one of the window's sessions has a frame, announced to the main thread or not yet.
    bool frameReady() const;

    // Whether the window has a picture to show: no session to wait for, or a frame in one of its
    // sessions, now or at any time before. A window shown before its camera's first frame would
    // show the desktop a picture without the camera in it; once the camera has shown itself, the
    // window goes on and off with the user's wishes, whatever the camera does meanwhile.
    bool hasPicture();

private:
    struct Signal;
    std::shared_ptr<Signal> signal_;
    std::vector<std::shared_ptr<CaptureSession>> sessions_;
    bool hadFrame_ = false;
};

}  // namespace platform::linux_desktop
