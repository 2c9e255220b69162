// KWin's fake input device, which KWin treats as a real keyboard and pointer: its keys pass
// through KWin's global shortcuts, and its clicks land where a user's would.
//
//   tavelin-kwin-input           -> "ready" once the device exists
//   stdin: "key CODE 1|0"        -> presses or releases a key (evdev code)
//          "move X Y"            -> puts the pointer at a point of the screen, in pixels
//          "button CODE 1|0"     -> presses or releases a pointer button (evdev code)
//   each answered "ok" once KWin has it
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "fake-input-client-protocol.h"

namespace {

const wl_registry_listener registryListener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t version) {
            auto** input = static_cast<org_kde_kwin_fake_input**>(data);
            // Keys came in the fourth version.
            if (std::string_view(interface) == org_kde_kwin_fake_input_interface.name &&
                version >= 4)
                *input = static_cast<org_kde_kwin_fake_input*>(
                    wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

int fail(const char* why) {
    std::fprintf(stderr, "tavelin-kwin-input: %s\n", why);
    return 1;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return fail("no compositor");
    org_kde_kwin_fake_input* input = nullptr;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &input);
    wl_display_roundtrip(display);
    if (!input)
        return fail("the compositor offers no fake input with keys");
    org_kde_kwin_fake_input_authenticate(input, "Tavelin tests", "to press keys and click");
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "key" || command == "button") {
            std::uint32_t code = 0, pressed = 0;
            words >> code >> pressed;
            if (command == "key")
                org_kde_kwin_fake_input_keyboard_key(input, code, pressed);
            else
                org_kde_kwin_fake_input_button(input, code, pressed);
        } else if (command == "move") {
            double x = 0, y = 0;
            words >> x >> y;
            org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_double(x),
                                                            wl_fixed_from_double(y));
        } else {
            return fail("unknown command");
        }
        if (!words)
            return fail("a command without its numbers");
        if (wl_display_roundtrip(display) < 0)
            return fail("the compositor went away");
        std::cout << "ok" << std::endl;
    }
    org_kde_kwin_fake_input_destroy(input);
    wl_display_roundtrip(display);
    return 0;
}
