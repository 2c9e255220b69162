// Grabs the whole screen again and again for a while, as fast as the X server answers, and
// prints one line per grab: "MILLISECONDS DARK", the time since the start and the share of the
// screen's pixels that are nearly black (every channel below 24), from 0 to 1. For watching the
// screen through a change that must never black it out.
//   screen-grabs DURATION_MS
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DURATION_MS\n", argv[0]);
        return 2;
    }
    const auto duration = std::chrono::milliseconds(std::atoi(argv[1]));
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "%s: cannot connect to the display\n", argv[0]);
        return 1;
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&roots);
    const xcb_screen_t& screen = *roots.data;
    std::printf("ready\n");
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < duration) {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(
                connection,
                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, 0, 0,
                              screen.width_in_pixels, screen.height_in_pixels, ~0u),
                nullptr),
            &std::free);
        if (!image)
            return 1;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        // A 24-bit screen hands out 32-bit pixels; every second pixel of every second row is
        // plenty to tell a black screen.
        const std::uint8_t* data = xcb_get_image_data(image.get());
        long dark = 0, counted = 0;
        for (int y = 0; y < screen.height_in_pixels; y += 2) {
            const std::uint8_t* row = data + std::size_t(y) * screen.width_in_pixels * 4;
            for (int x = 0; x < screen.width_in_pixels; x += 2) {
                const std::uint8_t* p = row + std::size_t(x) * 4;
                dark += p[0] < 24 && p[1] < 24 && p[2] < 24;
                ++counted;
            }
        }
        std::printf("%.1f %.4f\n", ms, double(dark) / double(counted));
    }
    return 0;
}
