// The overlay's picture on an X screen at the camera's 30 frames a second, drawn one of two ways,
// for x11_scaling_bench.py, which measures this process, the X server and the compositing
// manager side by side:
//
//   full    drawn at the window's size into memory shared with the X server and sent as rows,
//           as the program does
//   scaled  drawn at the size of the camera's picture (as on Wayland with viewporter) into a
//           shared-memory pixmap, which the X server scales onto the window (RENDER, bilinear)
//
//   tavelin-bench-x11-scaling full|scaled CAMERA_WIDTH CAMERA_HEIGHT
//
// The overlay is the system's own (TavelView in its window, on the in-memory platform) over a
// 1920x1080 ARGB override-redirect window; each frame changes every camera pixel. Prints "shown"
// once the first picture is on its way, then runs until killed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "overlay/overlay_window.h"
#include "overlay/tavel_view.h"
#include "platform/compositor/compositor.h"
#include "platform/headless/control.h"

namespace headless = platform::headless;

namespace {

constexpr int screenWidth = 1920, screenHeight = 1080;
constexpr long frameNs = 1000000000L / 30;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "tavelin-bench-x11-scaling: %s\n", what);
    std::exit(1);
}

// Memory shared with the X server, attached on both sides.
struct Shared {
    XShmSegmentInfo segment{};

    // A pixmap's memory the server may write: it is attached writable.
    Shared(Display* display, std::size_t bytes, bool forPixmap) {
        segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment.shmid < 0)
            fail("no shared memory");
        segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        shmctl(segment.shmid, IPC_RMID, nullptr);
        segment.readOnly = forPixmap ? False : True;
        if (!XShmAttach(display, &segment))
            fail("the X server does not share memory");
    }
    std::uint8_t* pixels() const { return reinterpret_cast<std::uint8_t*>(segment.shmaddr); }
};

// Every camera pixel changes from one frame to the next.
platform::VideoFrame variant(platform::VideoFrame frame, int n) {
    for (std::size_t i = 0; i < frame.pixels.size(); i += 4) {
        frame.pixels[i] = std::uint8_t(frame.pixels[i] + n);
        frame.pixels[i + 1] = std::uint8_t(frame.pixels[i + 1] - n);
    }
    return frame;
}

std::pair<int, int> rowsOf(const std::vector<platform::PixelRect>& rects) {
    int top = screenHeight, bottom = 0;
    for (const auto& r : rects) {
        top = std::min(top, r.y);
        bottom = std::max(bottom, r.y + r.height);
    }
    return {top, bottom};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        fail("usage: tavelin-bench-x11-scaling full|scaled CAMERA_WIDTH CAMERA_HEIGHT");
    const bool scaled = std::string_view(argv[1]) == "scaled";
    const int cameraWidth = std::atoi(argv[2]), cameraHeight = std::atoi(argv[3]);

    headless::reset();
    headless::setAuthorizationStatus(platform::authorizationStatusAuthorized);
    const platform::VideoFrame frame = headless::asymmetricTestFrame(cameraWidth, cameraHeight);
    headless::setCameraFrame(frame);
    std::string error;
    auto session = platform::makeCaptureSession();
    session->addInput(platform::makeCaptureDeviceInput(
        platform::defaultDeviceWithMediaType(platform::MediaType::video), &error));
    session->startRunning();
    headless::runUntilIdle();
    auto view = std::make_shared<TavelView>(session);
    auto model = makeOverlayWindow({0, 0, screenWidth, screenHeight}, view);
    view->previewLayer()->setOpacity(0.12f);

    Display* display = XOpenDisplay(nullptr);
    if (!display || !XShmQueryExtension(display))
        fail("no X display with shared memory");
    const int screen = DefaultScreen(display);
    XVisualInfo visual;
    if (!XMatchVisualInfo(display, screen, 32, TrueColor, &visual))
        fail("no 32-bit visual");
    XSetWindowAttributes attributes{};
    attributes.colormap =
        XCreateColormap(display, RootWindow(display, screen), visual.visual, AllocNone);
    attributes.override_redirect = True;
    const Window window = XCreateWindow(
        display, RootWindow(display, screen), 0, 0, screenWidth, screenHeight, 0, 32, InputOutput,
        visual.visual, CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect, &attributes);
    XMapWindow(display, window);
    XSync(display, False);

    platform::Compositor compositor;
    // The canvas: the window's size, or the camera picture's, as the Wayland overlay sizes it.
    int width = screenWidth, height = screenHeight;
    platform::CanvasScale scale;
    if (scaled) {
        const double shrink = std::min(compositor.framePixelsPerPoint(*model).value_or(1.0), 1.0);
        width = std::max(1, int(std::lround(screenWidth * shrink)));
        height = std::max(1, int(std::lround(screenHeight * shrink)));
        scale = {double(width) / screenWidth, double(height) / screenHeight};
    }
    Shared shared(display, std::size_t(width) * height * 4, scaled);
    const platform::Canvas canvas{shared.pixels(), width, height, width * 4};
    compositor.startOnClearCanvas(width, height);
    auto begin = [&](const std::vector<platform::PixelRect>&) { return canvas; };

    GC gc = XCreateGC(display, window, 0, nullptr);
    XImage* image = nullptr;
    Picture source = None, destination = None;
    if (scaled) {
        const Pixmap pixmap =
            XShmCreatePixmap(display, window, shared.segment.shmaddr, &shared.segment,
                             unsigned(width), unsigned(height), 32);
        XRenderPictFormat* argb = XRenderFindStandardFormat(display, PictStandardARGB32);
        source = XRenderCreatePicture(display, pixmap, argb, 0, nullptr);
        destination = XRenderCreatePicture(
            display, window, XRenderFindVisualFormat(display, visual.visual), 0, nullptr);
        // From window points to picture pixels.
        XTransform transform = {{{XDoubleToFixed(scale.x), 0, 0},
                                 {0, XDoubleToFixed(scale.y), 0},
                                 {0, 0, XDoubleToFixed(1)}}};
        XRenderSetPictureTransform(display, source, &transform);
        XRenderSetPictureFilter(display, source, FilterBilinear, nullptr, 0);
    } else {
        image = XShmCreateImage(display, visual.visual, 32, ZPixmap, shared.segment.shmaddr,
                                &shared.segment, screenWidth, screenHeight);
    }

    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int n = 1;; ++n) {
        headless::setCameraFrame(variant(frame, n));
        const auto drawn = compositor.updateWindow(*model, width, height, begin, scale);
        const auto [top, bottom] = rowsOf(drawn);
        if (bottom > top) {
            if (scaled) {
                // The window rows the changed picture rows reach, with the filter's margin.
                const int from = std::max(0, int(std::floor((top - 1) / scale.y)));
                const int to = std::min(screenHeight, int(std::ceil((bottom + 1) / scale.y)));
                XRenderComposite(display, PictOpSrc, source, None, destination, 0, from, 0, 0, 0,
                                 from, screenWidth, unsigned(to - from));
            } else {
                XShmPutImage(display, window, gc, image, 0, top, 0, top, screenWidth,
                             unsigned(bottom - top), False);
            }
        }
        // The server has read the picture before it is drawn again.
        XSync(display, False);
        if (n == 1) {
            std::printf("shown\n");
            std::fflush(stdout);
        }
        next.tv_nsec += frameNs;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
