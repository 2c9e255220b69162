// A Wayland compositor that offers no globals at all, layer shell included: clients connect and
// find nothing to use.
//
//   tavelin-wl-bare SOCKET   -> "ready" once clients can connect to SOCKET (an absolute path)
#include <wayland-server-core.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    wl_display* display = wl_display_create();
    if (!display || wl_display_add_socket(display, argv[1]) != 0)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    wl_display_run(display);
    wl_display_destroy(display);
    return 0;
}
