/*
 * Draws a platform window's picture with the compositor and sends the rows it touched to an X
 * window. `prepare` picks the path: a shared image while one can be made, else a local pixel
 * buffer pushed with put-image requests. A single failed attempt at sharing is never retried, so
 * every later picture goes over the wire. Either path restarts the compositor on a clear canvas
 * when its buffer is new, since the buffer starts empty.
 */
#include "platform/linux/x11/overlay_painter.h"

#include <algorithm>

#include "platform/linux/application/qt_application.h"

namespace platform::linux_desktop::x11 {

namespace {

// The rows a frame touched, [top, bottom).
std::pair<int, int> rowsOf(const std::vector<PixelRect>& drawn, int height) {
    // With nothing drawn, top stays at height and bottom at 0, so no rows are sent. Drawn rects at
    // y 10 height 20 and y 50 height 5 give rows [10, 55).
    int top = height, bottom = 0;
    for (const PixelRect& r : drawn) {
        top = std::min(top, r.y);
        bottom = std::max(bottom, r.y + r.height);
    }
    return {top, bottom};
}

}  // namespace

OverlayPainter::OverlayPainter(xcb_window_t window) : window_(window) {}

// The graphics context exists only once the wire path has sent rows.
OverlayPainter::~OverlayPainter() {
    if (gc_ != XCB_NONE)
        xcb_free_gc(xcbConnection(), gc_);
}

void OverlayPainter::prepare(int width, int height) {
    // A new size needs a new shared image; its blank canvas is why the compositor restarts clear.
    if (!sharingFailed_ && (!shared_ || shared_->width() != width || shared_->height() != height)) {
        shared_ = SharedImage::create(window_, width, height);
        sharingFailed_ = !shared_;
        if (shared_)
            compositor_.startOnClearCanvas(width, height);
    }
}

void OverlayPainter::paint(const platform::Window& model, int width, int height, bool showWhole) {
    // Called on every paint, so a resized window gets a matching canvas before drawing.
    prepare(width, height);
    if (shared_)
        paintShared(model, showWhole);
    else
        paintOverWire(model, width, height, showWhole);
}

void OverlayPainter::paintShared(const platform::Window& model, bool showWhole) {
    const int width = shared_->width(), height = shared_->height();
    const auto drawn = compositor_.updateWindow(
        model, width, height, [&](const std::vector<PixelRect>&) { return shared_->canvas(); });
    // Sent as whole rows: the X server copies and composites whole rows of a window much
    // faster than the same rows cut to the ellipse, which costs it more than the whole window.
    const auto [top, bottom] = rowsOf(drawn, height);
    if (showWhole)
        shared_->show(0, height);
    else
        shared_->show(top, bottom);
}

void OverlayPainter::paintOverWire(const platform::Window& model, int width, int height,
                                   bool showWhole) {
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        // Four bytes per pixel, zero-filled to match the clear canvas the compositor starts on;
        // shrinking releases the memory of a larger earlier size.
        pixels_.assign(std::size_t(width) * height * 4, 0);
        pixels_.shrink_to_fit();
        compositor_.startOnClearCanvas(width, height);
    }
    const auto drawn =
        compositor_.updateWindow(model, width, height, [&](const std::vector<PixelRect>&) {
            return Canvas{pixels_.data(), width, height, width * 4};
        });
    const auto [top, bottom] = rowsOf(drawn, height);
    if (showWhole)
        sendRows(0, height);
    else
        sendRows(top, bottom);
}

void OverlayPainter::sendRows(int top, int bottom) {
    auto* connection = xcbConnection();
    if (gc_ == XCB_NONE) {
        gc_ = xcb_generate_id(connection);
        xcb_create_gc(connection, gc_, window_, 0, nullptr);
    }
    // Each request within the server's limit, with room for the request's own header.
    const std::size_t rowBytes = std::size_t(width_) * 4;
    // The maximum request length is counted in 4-byte units: 65535 units give 262140 bytes, less
    // 64 leaves 262076, so a 1920-pixel row of 7680 bytes gives 34 rows per request.
    const std::size_t limit = std::size_t(xcb_get_maximum_request_length(connection)) * 4 - 64;
    // At least one row per request, even when a single row is wider than the limit.
    const int rowsPerRequest = std::max(1, int(limit / rowBytes));
    // Our pixels are 32-bit values stored least significant byte first.
    const bool swap = xcb_get_setup(connection)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    std::vector<std::uint8_t> swapped;
    for (int row = top; row < bottom; row += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, bottom - row);
        const std::uint8_t* data = pixels_.data() + rowBytes * row;
        // Each 4-byte pixel is reversed for a server that wants the most significant byte first.
        if (swap) {
            swapped.assign(data, data + rowBytes * rows);
            for (std::size_t i = 0; i < swapped.size(); i += 4)
                std::reverse(swapped.begin() + std::ptrdiff_t(i),
                             swapped.begin() + std::ptrdiff_t(i + 4));
            data = swapped.data();
        }
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, std::uint16_t(width_),
                      std::uint16_t(rows), 0, std::int16_t(row), 0, 32,
                      std::uint32_t(rowBytes * rows), data);
    }
    // The put-image requests leave at once rather than waiting in the connection's buffer.
    xcb_flush(connection);
}

}  // namespace platform::linux_desktop::x11
