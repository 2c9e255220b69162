// The Linux program's desktop backend: native Wayland where the compositor offers layer shell,
// X11 otherwise (under a Wayland compositor without it, through its X server).
#include "platform/backend.h"
#include "platform/linux/wayland/wayland_backend.h"
#include "platform/linux/x11/x11_backend.h"

namespace platform::backend {

const DesktopBackend& desktop() {
    static const DesktopBackend& chosen = []() -> const DesktopBackend& {
        if (const auto* wayland = linux_desktop::wayland::desktopBackend())
            return *wayland;
        return linux_desktop::x11::desktopBackend();
    }();
    return chosen;
}

}  // namespace platform::backend
