#include "platform/linux/x11/shared_image.h"

// Qt before Xlib, whose macros (Bool, Status) break Qt's headers.
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace platform::linux_desktop {
namespace {

// Errors of our own connection, collected while an ErrorTrap lives. Xlib's error handler is
// one for the whole process; Qt's connection hands its errors to XCB, so ours is the only
// display that reaches it.
bool trappedError = false;

int noteError(Display*, XErrorEvent*) {
    trappedError = true;
    return 0;
}

class ErrorTrap {
public:
    ErrorTrap() : previous_(XSetErrorHandler(noteError)) { trappedError = false; }
    ~ErrorTrap() { XSetErrorHandler(previous_); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits for the server to answer everything sent so far; true if any of it failed.
    bool failed(Display* display) {
        XSync(display, False);
        return trappedError;
    }

private:
    XErrorHandler previous_;
};

}  // namespace

struct SharedImage::Parts {
    Display* display = nullptr;
    ::Window window = 0;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;
    GC gc = nullptr;
    // Rows were sent that the server may not have read yet.
    bool sending = false;

    ~Parts() {
        if (display) {
            ErrorTrap trap;
            if (gc)
                XFreeGC(display, gc);
            if (attached)
                XShmDetach(display, &segment);
            trap.failed(display);
        }
        if (image) {
            // The pixels are the segment's, not Xlib's to free.
            image->data = nullptr;
            XDestroyImage(image);
        }
        if (segment.shmaddr)
            shmdt(segment.shmaddr);
        if (display)
            XCloseDisplay(display);
    }
};

std::unique_ptr<SharedImage> SharedImage::create(xcb_window_t window, int width, int height) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || width <= 0 || height <= 0)
        return nullptr;
    auto parts = std::make_unique<Parts>();
    parts->display = XOpenDisplay(XDisplayString(x11->display()));
    if (!parts->display || !XShmQueryExtension(parts->display))
        return nullptr;
    parts->window = window;
    ErrorTrap trap;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(parts->display, window, &attributes) || trap.failed(parts->display) ||
        attributes.depth != 32)
        return nullptr;
    parts->image = XShmCreateImage(parts->display, attributes.visual, 32, ZPixmap, nullptr,
                                   &parts->segment, unsigned(width), unsigned(height));
    if (!parts->image || parts->image->bits_per_pixel != 32 || parts->image->byte_order != LSBFirst)
        return nullptr;
    parts->segment.shmid =
        shmget(IPC_PRIVATE, std::size_t(parts->image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (parts->segment.shmid < 0)
        return nullptr;
    void* address = shmat(parts->segment.shmid, nullptr, 0);
    // Gone as soon as both sides let go of it, even if the program dies.
    shmctl(parts->segment.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1))
        return nullptr;
    parts->segment.shmaddr = parts->image->data = static_cast<char*>(address);
    parts->segment.readOnly = True;
    parts->attached = XShmAttach(parts->display, &parts->segment);
    if (!parts->attached || trap.failed(parts->display))
        return nullptr;
    parts->gc = XCreateGC(parts->display, window, 0, nullptr);
    if (trap.failed(parts->display))
        return nullptr;
    return std::unique_ptr<SharedImage>(new SharedImage(std::move(parts)));
}

SharedImage::SharedImage(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
SharedImage::~SharedImage() = default;

int SharedImage::width() const {
    return parts_->image->width;
}

int SharedImage::height() const {
    return parts_->image->height;
}

Canvas SharedImage::canvas() {
    if (parts_->sending) {
        // A window that went away meanwhile makes the last rows fail; nothing to do about it.
        ErrorTrap trap;
        trap.failed(parts_->display);
        parts_->sending = false;
    }
    XImage& image = *parts_->image;
    return {reinterpret_cast<std::uint8_t*>(image.data), image.width, image.height,
            image.bytes_per_line};
}

void SharedImage::show(int top, int bottom) {
    if (bottom <= top)
        return;
    ErrorTrap trap;
    XShmPutImage(parts_->display, parts_->window, parts_->gc, parts_->image, 0, top, 0, top,
                 unsigned(parts_->image->width), unsigned(bottom - top), False);
    XFlush(parts_->display);
    parts_->sending = true;
}

}  // namespace platform::linux_desktop
