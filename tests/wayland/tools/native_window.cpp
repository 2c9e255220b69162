// A native Wayland window of one colour that reports what happens to it, for the tests:
//
//   tavelin-wl-window RRGGBB [fullscreen]
//   -> "shown W H" each time it shows a new size, "click X Y" for each button press
//      (surface coordinates)
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "xdg-shell-client-protocol.h"

namespace {

struct Window {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_surface* surface = nullptr;
    wl_pointer* pointer = nullptr;
    std::uint32_t colour = 0;
    int width = 0;
    int height = 0;
    int shownWidth = 0;
    int shownHeight = 0;
    double pointerX = 0;
    double pointerY = 0;
};

void show(Window& w) {
    const int width = w.width > 0 ? w.width : 640, height = w.height > 0 ? w.height : 480;
    const int stride = width * 4;
    const std::size_t size = std::size_t(stride) * std::size_t(height);
    const int fd = memfd_create("tavelin-wl-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0)
        std::exit(1);
    auto* pixels =
        static_cast<std::uint32_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    for (std::size_t i = 0; i < size / 4; ++i)
        pixels[i] = 0xff000000u | w.colour;
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(w.shm, fd, std::int32_t(size));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    static const wl_buffer_listener releaseListener = {
        .release = [](void*, wl_buffer* released) { wl_buffer_destroy(released); },
    };
    wl_buffer_add_listener(buffer, &releaseListener, nullptr);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(w.surface, buffer, 0, 0);
    wl_surface_damage_buffer(w.surface, 0, 0, width, height);
    wl_surface_commit(w.surface);
    // The compositor has the picture before anyone hears of it.
    wl_display_flush(w.display);
    if (width != w.shownWidth || height != w.shownHeight) {
        w.shownWidth = width;
        w.shownHeight = height;
        std::printf("shown %d %d\n", width, height);
        std::fflush(stdout);
    }
}

const wl_pointer_listener pointerListener = {
    .enter =
        [](void* data, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
            auto* w = static_cast<Window*>(data);
            w->pointerX = wl_fixed_to_double(x);
            w->pointerY = wl_fixed_to_double(y);
        },
    .leave = [](void*, wl_pointer*, std::uint32_t, wl_surface*) {},
    .motion =
        [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
            auto* w = static_cast<Window*>(data);
            w->pointerX = wl_fixed_to_double(x);
            w->pointerY = wl_fixed_to_double(y);
        },
    .button =
        [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
           std::uint32_t state) {
            auto* w = static_cast<Window*>(data);
            if (state != WL_POINTER_BUTTON_STATE_PRESSED)
                return;
            std::printf("click %d %d\n", int(w->pointerX), int(w->pointerY));
            std::fflush(stdout);
        },
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

const wl_seat_listener seatListener = {
    .capabilities =
        [](void* data, wl_seat* seat, std::uint32_t capabilities) {
            auto* w = static_cast<Window*>(data);
            const bool has = capabilities & WL_SEAT_CAPABILITY_POINTER;
            if (has && !w->pointer) {
                w->pointer = wl_seat_get_pointer(seat);
                wl_pointer_add_listener(w->pointer, &pointerListener, w);
            } else if (!has && w->pointer) {
                wl_pointer_destroy(w->pointer);
                w->pointer = nullptr;
            }
        },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_registry_listener registryListener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t) {
            auto* w = static_cast<Window*>(data);
            const std::string_view kind(interface);
            if (kind == wl_compositor_interface.name)
                w->compositor = static_cast<wl_compositor*>(
                    wl_registry_bind(registry, name, &wl_compositor_interface, 4));
            else if (kind == wl_shm_interface.name)
                w->shm =
                    static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
            else if (kind == xdg_wm_base_interface.name)
                w->wmBase = static_cast<xdg_wm_base*>(
                    wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
            else if (kind == wl_seat_interface.name && !w->seat) {
                w->seat =
                    static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
                wl_seat_add_listener(w->seat, &seatListener, w);
            }
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const xdg_wm_base_listener wmBaseListener = {
    .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const xdg_surface_listener surfaceListener = {
    .configure =
        [](void* data, xdg_surface* surface, std::uint32_t serial) {
            xdg_surface_ack_configure(surface, serial);
            show(*static_cast<Window*>(data));
        },
};

const xdg_toplevel_listener toplevelListener = {
    .configure =
        [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
            auto* w = static_cast<Window*>(data);
            w->width = width;
            w->height = height;
        },
    .close = [](void*, xdg_toplevel*) { std::exit(0); },
    .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    Window w;
    w.colour = std::uint32_t(std::strtoul(argv[1], nullptr, 16));
    const bool fullscreen = argc > 2 && std::string_view(argv[2]) == "fullscreen";
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    w.display = display;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &w);
    wl_display_roundtrip(display);
    if (!w.compositor || !w.shm || !w.wmBase)
        return 1;
    xdg_wm_base_add_listener(w.wmBase, &wmBaseListener, nullptr);
    w.surface = wl_compositor_create_surface(w.compositor);
    xdg_surface* surface = xdg_wm_base_get_xdg_surface(w.wmBase, w.surface);
    xdg_surface_add_listener(surface, &surfaceListener, &w);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(surface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, &w);
    xdg_toplevel_set_app_id(toplevel, "tavelin-wl-window");
    xdg_toplevel_set_title(toplevel, "tavelin-wl-window");
    if (fullscreen)
        xdg_toplevel_set_fullscreen(toplevel, nullptr);
    wl_surface_commit(w.surface);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
