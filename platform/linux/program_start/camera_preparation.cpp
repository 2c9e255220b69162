// Linked into the program with the GStreamer camera: its camera is made ready beside the
// desktop's start rather than after it (see start_up.h).
#include "platform/linux/camera/camera_preparation.h"
#include "platform/linux/camera/gst_setup.h"
#include "platform/linux/start_up.h"

namespace {

// Before main, while no other thread can read the environment that GStreamer's set-up changes.
[[gnu::constructor]] void prepareCameraBesideStartUp() {
    platform::gst::setAsideDebugLevels();
    platform::linux_desktop::prepareBesideStartUp(&platform::gst::prepareCamera);
}

}  // namespace
