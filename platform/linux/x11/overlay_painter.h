#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/compositor/compositor.h"
#include "platform/desktop.h"
#include "platform/linux/x11/shared_image.h"

namespace platform::linux_desktop::x11 {

// Puts a platform window's picture, drawn by the reference compositor, into a 32-bit X window:
// through memory shared with the X server where the server offers it, over the wire where not.
// Either keeps the previous picture, so only what changed is drawn and sent.
class OverlayPainter {
public:
    explicit OverlayPainter(xcb_window_t window);
    ~OverlayPainter();
    OverlayPainter(const OverlayPainter&) = delete;
    OverlayPainter& operator=(const OverlayPainter&) = delete;

    // Makes what a picture for a window of this size is drawn into, unless made already: done
    // ahead, the first picture waits for nothing but its drawing.
    void prepare(int width, int height);

    // Draws what changed since the last picture into a window of this size and sends it, or
    // all of the picture when the window lost its contents (`showWhole`).
    void paint(const platform::Window& model, int width, int height, bool showWhole);

private:
    void paintShared(const platform::Window& model, bool showWhole);
    void paintOverWire(const platform::Window& model, int width, int height, bool showWhole);
    void sendRows(int top, int bottom);

    xcb_window_t window_;
    Compositor compositor_;
    std::unique_ptr<SharedImage> shared_;
    bool sharingFailed_ = false;
    // The picture for the wire, premultiplied BGRA, and its size.
    std::vector<std::uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    xcb_gcontext_t gc_ = XCB_NONE;
};

}  // namespace platform::linux_desktop::x11
