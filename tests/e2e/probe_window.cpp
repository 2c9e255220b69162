// A plain window that fills the screen with one colour and reports on standard output what
// reaches it: "window ID" once it is mapped, then "press BUTTON X Y" for each mouse press. The
// end-to-end tests put it beneath the overlay.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    // Exactly one argument, the colour; any other count prints the usage line and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RRGGBB\n", argv[0]);
        return 2;
    }
    // Parsed as hexadecimal, so "ff0000" gives 0xff0000, which becomes the window's background
    // pixel below.
    const auto color = std::uint32_t(std::stoul(argv[1], nullptr, 16));
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "%s: cannot connect to the display\n", argv[0]);
        return 1;
    }
    // Steps through the setup's screens to the one xcb_connect picked from the display name.
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&roots);
    const xcb_screen_t* screen = roots.data;

    const xcb_window_t window = xcb_generate_id(connection);
    // The values must follow the order of the mask bits: the background pixel (XCB_CW_BACK_PIXEL)
    // before the event mask (XCB_CW_EVENT_MASK). Exposure is what tells the program the window is
    // on screen.
    const std::uint32_t values[] = {color, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0,
                      screen->width_in_pixels, screen->height_in_pixels, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char* name = "tavelin-e2e-probe";
    // WM_NAME as an 8-bit STRING, its length from strlen, without the terminating zero.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, std::uint32_t(std::strlen(name)), name);
    xcb_map_window(connection, window);
    xcb_flush(connection);

    bool announced = false;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        // Masking off the top bit treats events sent by SendEvent like those from the server.
        switch (event->response_type & 0x7f) {
            case XCB_EXPOSE:
                // Expose comes once per damaged region and again on every redraw; only the first
                // one prints the ID.
                if (!announced) {
                    std::printf("window %u\n", window);
                    announced = true;
                }
                break;
            case XCB_BUTTON_PRESS: {
                const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
                // detail is the button number; the coordinates are the root's, which match the
                // window's own because it covers the screen from 0,0.
                std::printf("press %u %d %d\n", press->detail, press->root_x, press->root_y);
                break;
            }
            default:
                break;
        }
        // Flushed after every event, because stdout on a pipe is fully buffered and the test reads
        // lines as they come.
        std::fflush(stdout);
        // Events are allocated by xcb with malloc and belong to the caller.
        std::free(event);
    }
    // xcb_wait_for_event returns null once the connection fails, which ends the loop.
    xcb_disconnect(connection);
    return 0;
}
