/*
 * Initialises GStreamer exactly once, with no command-line arguments, however many threads call in
 * at the same time.
 */
#include "platform/linux/camera/gst_setup.h"

#include <gst/gst.h>

#include <mutex>

namespace platform::gst {

void ensureGstreamer() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

}  // namespace platform::gst
