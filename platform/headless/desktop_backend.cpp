// The headless desktop is the only backend of programs that link it.
#include "platform/backend.h"
#include "platform/headless/desktop_internal.h"

namespace platform::backend {

const DesktopBackend& desktop() {
    return headless::desktop_detail::backendTable();
}

}  // namespace platform::backend
