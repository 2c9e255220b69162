// What the end-to-end tests ask the X server, printed one answer a line:
//   owner SELECTION       the selection's owner window, 0 when none
//   redirected            1 when a compositing manager redirects the screen's windows (a window
//                         mapped now has a pixmap of its own), 0 otherwise
//   windows               every window that carries _NET_WM_PID, in stacking order (bottom to top
//                         among siblings): "ID PID VIEWABLE OVERRIDE X Y WIDTH HEIGHT TYPE", with
//                         root coordinates and TYPE the first _NET_WM_WINDOW_TYPE atom or "-"
//   stack                 the root window's children, bottom to top
//   pixels X Y W H        the screen's pixels in that rectangle, one row a line, "RRGGBB" each
//   focus                 the window with the keyboard focus
//   watch-pixel X Y RRGGBB  prints "ready", then reads the pixel every millisecond until it is
//                         no longer RRGGBB and prints the moment it saw the change, in
//                         nanoseconds of CLOCK_MONOTONIC (for timing benchmarks)
//   count-changes X Y MS  reads the pixel every millisecond for MS milliseconds and prints how
//                         often it changed (frames of a moving picture, for frame-rate checks)
//   hold-hot-key [KEY]    grabs Super+Alt+KEY (G when not given; without lock keys) as another
//                         program would, prints "held", then "press" for each press it gets,
//                         until killed
//   hold-selection NAME   owns the selection NAME with a window of its own, prints "held", and
//                         keeps it until killed (a compositor that never draws, for _NET_WM_CM_S0)
//   property WINDOW NAME  the window's 32-bit property NAME, a value a line: atoms by name,
//                         other values as unsigned numbers; nothing when it is missing
//   watch-writes WINDOW   prints "ready", then a line for each change made to the window:
//                         "property NAME", "shape", "configure", "map" or "unmap"; it ends when
//                         `mark` sets the marker property, which comes after everything the
//                         server did before it
//   mark WINDOW           sets the marker property on the window
#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T* reply) {
    return Reply<T>(reply, &std::free);
}

struct Display {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
};

xcb_atom_t atom(const Display& d, const std::string& name) {
    auto reply = own(xcb_intern_atom_reply(
        d.connection, xcb_intern_atom(d.connection, 0, std::uint16_t(name.size()), name.c_str()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string atomName(const Display& d, xcb_atom_t value) {
    auto reply =
        own(xcb_get_atom_name_reply(d.connection, xcb_get_atom_name(d.connection, value), nullptr));
    if (!reply)
        return "-";
    return std::string(xcb_get_atom_name_name(reply.get()),
                       std::size_t(xcb_get_atom_name_name_length(reply.get())));
}

std::vector<std::uint32_t> property32(const Display& d, xcb_window_t window, xcb_atom_t name) {
    auto reply = own(xcb_get_property_reply(
        d.connection,
        xcb_get_property(d.connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

int owner(const Display& d, const char* selection) {
    auto reply = own(xcb_get_selection_owner_reply(
        d.connection, xcb_get_selection_owner(d.connection, atom(d, selection)), nullptr));
    std::printf("%u\n", reply ? reply->owner : 0u);
    return 0;
}

// A compositor owns _NET_WM_CM_S0 before it redirects the windows: only then does it draw.
int redirected(const Display& d) {
    const xcb_window_t window = xcb_generate_id(d.connection);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(d.connection, XCB_COPY_FROM_PARENT, window, d.root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    xcb_map_window(d.connection, window);
    std::free(xcb_composite_query_version_reply(
        d.connection, xcb_composite_query_version(d.connection, 0, 4), nullptr));
    const xcb_pixmap_t pixmap = xcb_generate_id(d.connection);
    auto error = own(xcb_request_check(
        d.connection, xcb_composite_name_window_pixmap_checked(d.connection, window, pixmap)));
    std::printf("%d\n", error ? 0 : 1);
    return 0;
}

void listWindows(const Display& d, xcb_window_t parent, xcb_atom_t pidAtom, xcb_atom_t typeAtom) {
    auto tree =
        own(xcb_query_tree_reply(d.connection, xcb_query_tree(d.connection, parent), nullptr));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = children[i];
        const auto pid = property32(d, window, pidAtom);
        if (!pid.empty()) {
            auto attributes = own(xcb_get_window_attributes_reply(
                d.connection, xcb_get_window_attributes(d.connection, window), nullptr));
            auto geometry = own(xcb_get_geometry_reply(
                d.connection, xcb_get_geometry(d.connection, window), nullptr));
            auto origin = own(xcb_translate_coordinates_reply(
                d.connection, xcb_translate_coordinates(d.connection, window, d.root, 0, 0),
                nullptr));
            const auto types = property32(d, window, typeAtom);
            if (attributes && geometry && origin) {
                std::printf("%u %u %d %d %d %d %u %u %s\n", window, pid.front(),
                            attributes->map_state == XCB_MAP_STATE_VIEWABLE ? 1 : 0,
                            attributes->override_redirect ? 1 : 0, origin->dst_x, origin->dst_y,
                            geometry->width, geometry->height,
                            types.empty() ? "-" : atomName(d, types.front()).c_str());
            }
        }
        listWindows(d, window, pidAtom, typeAtom);
    }
}

int stack(const Display& d) {
    auto tree =
        own(xcb_query_tree_reply(d.connection, xcb_query_tree(d.connection, d.root), nullptr));
    if (!tree)
        return 1;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        std::printf("%u\n", children[i]);
    return 0;
}

int pixels(const Display& d, int x, int y, int width, int height) {
    auto image = own(xcb_get_image_reply(
        d.connection,
        xcb_get_image(d.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, d.root, std::int16_t(x),
                      std::int16_t(y), std::uint16_t(width), std::uint16_t(height), ~0u),
        nullptr));
    if (!image)
        return 1;
    // A 24-bit screen hands out 32-bit pixels, blue first.
    const std::uint8_t* data = xcb_get_image_data(image.get());
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const std::uint8_t* p = data + (std::size_t(row) * width + column) * 4;
            std::printf(column ? " %02x%02x%02x" : "%02x%02x%02x", p[2], p[1], p[0]);
        }
        std::printf("\n");
    }
    return 0;
}

int watchPixel(const Display& d, int x, int y, const std::string& colour) {
    const unsigned long unchanged = std::strtoul(colour.c_str(), nullptr, 16);
    std::printf("ready\n");
    std::fflush(stdout);
    while (true) {
        auto image =
            own(xcb_get_image_reply(d.connection,
                                    xcb_get_image(d.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, d.root,
                                                  std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
                                    nullptr));
        if (!image)
            return 1;
        const std::uint8_t* p = xcb_get_image_data(image.get());
        if (((unsigned long)p[2] << 16 | (unsigned long)p[1] << 8 | p[0]) != unchanged) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
            return 0;
        }
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

int countChanges(const Display& d, int x, int y, int milliseconds) {
    std::uint32_t last = 0;
    int changes = -1;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    timespec now = start;
    while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 <
           milliseconds) {
        auto image =
            own(xcb_get_image_reply(d.connection,
                                    xcb_get_image(d.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, d.root,
                                                  std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
                                    nullptr));
        if (!image)
            return 1;
        const std::uint8_t* p = xcb_get_image_data(image.get());
        const std::uint32_t pixel = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        if (changes < 0 || pixel != last)
            ++changes;
        last = pixel;
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
        clock_gettime(CLOCK_MONOTONIC, &now);
    }
    std::printf("%d\n", changes);
    return 0;
}

int focus(const Display& d) {
    auto reply =
        own(xcb_get_input_focus_reply(d.connection, xcb_get_input_focus(d.connection), nullptr));
    std::printf("%u\n", reply ? reply->focus : 0u);
    return 0;
}

xcb_keycode_t keycodeOf(const Display& d, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(d.connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto mapping = own(xcb_get_keyboard_mapping_reply(
        d.connection,
        xcb_get_keyboard_mapping(d.connection, setup->min_keycode, std::uint8_t(count)), nullptr));
    if (!mapping)
        return 0;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    for (int i = 0; i < count * mapping->keysyms_per_keycode; ++i) {
        if (keysyms[i] == keysym)
            return xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
    }
    return 0;
}

int holdHotKey(const Display& d, char key) {
    const xcb_keycode_t code = keycodeOf(d, key);
    auto error = own(xcb_request_check(
        d.connection, xcb_grab_key_checked(d.connection, 0, d.root, XCB_MOD_MASK_4 | XCB_MOD_MASK_1,
                                           code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    if (error || !code)
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    while (auto event = own(xcb_wait_for_event(d.connection))) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            std::printf("press\n");
            std::fflush(stdout);
        }
    }
    return 0;
}

int holdSelection(const Display& d, const char* selection) {
    const xcb_window_t window = xcb_generate_id(d.connection);
    xcb_create_window(d.connection, XCB_COPY_FROM_PARENT, window, d.root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(d.connection, window, atom(d, selection), XCB_CURRENT_TIME);
    auto reply = own(xcb_get_selection_owner_reply(
        d.connection, xcb_get_selection_owner(d.connection, atom(d, selection)), nullptr));
    if (!reply || reply->owner != window)
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    while (own(xcb_wait_for_event(d.connection))) {
    }
    return 0;
}

int printProperty(const Display& d, xcb_window_t window, const char* name) {
    auto reply = own(xcb_get_property_reply(
        d.connection,
        xcb_get_property(d.connection, 0, window, atom(d, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr));
    if (!reply)
        return 1;
    if (reply->format != 32)
        return 0;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i) {
        if (reply->type == XCB_ATOM_ATOM)
            std::printf("%s\n", atomName(d, data[i]).c_str());
        else
            std::printf("%u\n", data[i]);
    }
    return 0;
}

constexpr const char* markerProperty = "TAVELIN_TEST_MARK";

int watchWrites(const Display& d, xcb_window_t window) {
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(d.connection, window, XCB_CW_EVENT_MASK, &mask);
    const auto* shape = xcb_get_extension_data(d.connection, &xcb_shape_id);
    if (!shape || !shape->present)
        return 1;
    xcb_shape_select_input(d.connection, window, 1);
    const xcb_atom_t marker = atom(d, markerProperty);
    std::printf("ready\n");
    std::fflush(stdout);
    while (auto event = own(xcb_wait_for_event(d.connection))) {
        const int type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
            if (notify->atom == marker)
                return 0;
            std::printf("property %s\n", atomName(d, notify->atom).c_str());
        } else if (type == shape->first_event + XCB_SHAPE_NOTIFY) {
            std::printf("shape\n");
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            std::printf("configure\n");
        } else if (type == XCB_MAP_NOTIFY) {
            std::printf("map\n");
        } else if (type == XCB_UNMAP_NOTIFY) {
            std::printf("unmap\n");
        } else if (type == XCB_DESTROY_NOTIFY) {
            return 1;
        }
        std::fflush(stdout);
    }
    return 1;
}

int mark(const Display& d, xcb_window_t window) {
    const char value = 1;
    auto error = own(xcb_request_check(
        d.connection,
        xcb_change_property_checked(d.connection, XCB_PROP_MODE_REPLACE, window,
                                    atom(d, markerProperty), XCB_ATOM_CARDINAL, 8, 1, &value)));
    return error ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    int screenNumber = 0;
    Display d;
    d.connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(d.connection)) {
        std::fprintf(stderr, "%s: cannot connect to the display\n", argv[0]);
        return 1;
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(d.connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&roots);
    d.root = roots.data->root;

    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "owner" && argc == 3)
        return owner(d, argv[2]);
    if (command == "redirected" && argc == 2)
        return redirected(d);
    if (command == "windows" && argc == 2) {
        listWindows(d, d.root, atom(d, "_NET_WM_PID"), atom(d, "_NET_WM_WINDOW_TYPE"));
        return 0;
    }
    if (command == "stack" && argc == 2)
        return stack(d);
    if (command == "pixels" && argc == 6)
        return pixels(d, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                      std::atoi(argv[5]));
    if (command == "focus" && argc == 2)
        return focus(d);
    if (command == "watch-pixel" && argc == 5)
        return watchPixel(d, std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    if (command == "count-changes" && argc == 5)
        return countChanges(d, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (command == "hold-hot-key" && (argc == 2 || (argc == 3 && std::strlen(argv[2]) == 1)))
        return holdHotKey(d, argc == 3 ? argv[2][0] : 'g');
    if (command == "hold-selection" && argc == 3)
        return holdSelection(d, argv[2]);
    if (command == "property" && argc == 4)
        return printProperty(d, xcb_window_t(std::strtoul(argv[2], nullptr, 0)), argv[3]);
    if (command == "watch-writes" && argc == 3)
        return watchWrites(d, xcb_window_t(std::strtoul(argv[2], nullptr, 0)));
    if (command == "mark" && argc == 3)
        return mark(d, xcb_window_t(std::strtoul(argv[2], nullptr, 0)));
    std::fprintf(
        stderr,
        "usage: %s owner SELECTION | redirected | windows | stack | pixels X Y W H | focus | "
        "watch-pixel X Y RRGGBB | count-changes X Y MS | hold-hot-key [KEY] | hold-selection NAME "
        "| property WINDOW NAME "
        "| "
        "watch-writes WINDOW | mark WINDOW\n",
        argv[0]);
    return 2;
}
