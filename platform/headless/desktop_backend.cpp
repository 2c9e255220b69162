// The headless desktop is the only backend of programs that link it.
#include "platform/backend.h"
#include "platform/headless/desktop_internal.h"

namespace platform::backend {

const DesktopBackend& desktop() {
    using namespace headless::desktop_detail;
    static const DesktopBackend table{
        .runEventLoop = runEventLoop,
        .exitProcess = exitProcess,
        .activationPolicyChanged = activationPolicyChanged,
        .makeStatusItem = makeStatusItem,
        .windowCreated = windowCreated,
        .windowDestroyed = windowDestroyed,
        .systemSymbolImage = systemSymbolImage,
        .mainScreen = mainScreen,
        .screens = screens,
        .grabHotKey = grabHotKey,
    };
    return table;
}

}  // namespace platform::backend
