/*
 * Reads the camera's modes as caps text from its node file, or falls back to one default mode.
 */
#include "vcam_modes.h"

namespace {

constexpr const char* defaultModes = "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1";

}  // namespace

GstCaps* tavelin_vcam_modes(const gchar* node) {
    gchar* text = nullptr;
    GstCaps* modes = nullptr;
    // g_strstrip trims in place, so a file holding only whitespace counts as empty. Text that
    // fails to parse also falls back to the default.
    if (node && g_file_get_contents(node, &text, nullptr, nullptr) && *g_strstrip(text)) {
        modes = gst_caps_from_string(text);
    }
    g_free(text);
    return modes ? modes : gst_caps_from_string(defaultModes);
}
