// The Linux program's desktop backend.
#include "platform/backend.h"
#include "platform/linux/x11/x11_backend.h"

namespace platform::backend {

const DesktopBackend& desktop() {
    static const DesktopBackend& chosen = linux_desktop::x11::desktopBackend();
    return chosen;
}

}  // namespace platform::backend
