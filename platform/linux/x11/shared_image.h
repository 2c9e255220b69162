#pragma once

#include <xcb/xcb.h>

#include <memory>

#include "platform/compositor/compositor.h"

namespace platform::linux_desktop::x11 {

// A window's picture in memory the X server reads directly (MIT-SHM), sent over a connection of
// its own. The compositor draws straight into it: nothing is cleared or copied on our side, and
// only the rows that changed travel. Qt's backing store would clear every changed pixel before
// each frame, which cost the program as much as a sixth of its drawing.
class SharedImage {
public:
    // Null where the X server cannot share our memory (a remote display, another IPC namespace)
    // or the window is not a 32-bit ARGB window.
    static std::unique_ptr<SharedImage> create(xcb_window_t window, int width, int height);
    ~SharedImage();
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    int width() const;
    int height() const;
    // The pixels, premultiplied BGRA, once the server has read the last rows sent.
    Canvas canvas();
    // Sends rows [top, bottom) to the window.
    void show(int top, int bottom);

private:
    struct Parts;
    explicit SharedImage(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace platform::linux_desktop::x11
