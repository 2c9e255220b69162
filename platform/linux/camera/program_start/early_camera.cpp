// Linked into the program with the GStreamer camera (not into the one with the in-memory camera):
// the camera's own start runs beside the toolkit's.
#include "platform/linux/camera/capture/early_start.h"
#include "platform/linux/process/start_up.h"

namespace {

using platform::linux_desktop::EarlyStart;

[[maybe_unused]] const bool registered = [] {
    platform::linux_desktop::registerEarlyStart(EarlyStart::beforeToolkit,
                                                platform::gst::startEarly);
    platform::linux_desktop::registerEarlyStart(EarlyStart::desktopClaimed,
                                                platform::gst::desktopClaimed);
    return true;
}();

}  // namespace
