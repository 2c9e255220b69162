#include "platform/linux/camera/capture/gst_setup.h"

#include <gst/gst.h>
#include <syslog.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "platform/common/system_log.h"

namespace platform::gst {

namespace {

int priorityOf(GstDebugLevel level) {
    switch (level) {
        case GST_LEVEL_ERROR:
            return LOG_ERR;
        case GST_LEVEL_WARNING:
        case GST_LEVEL_FIXME:
            return LOG_WARNING;
        case GST_LEVEL_INFO:
            return LOG_INFO;
        default:
            return LOG_DEBUG;
    }
}

// GStreamer's debug log (only on when GST_DEBUG asks for it) goes where the other libraries'
// messages go, not to standard error.
void toSystemLog(GstDebugCategory* category, GstDebugLevel level, const gchar*, const gchar*, gint,
                 GObject*, GstDebugMessage* message, gpointer) {
    const gchar* text = gst_debug_message_get(message);
    const gchar* name = category ? gst_debug_category_get_name(category) : nullptr;
    if (!text)
        return;
    writeSystemLog(priorityOf(level), std::string("GStreamer ") + (name ? name : "default"), text);
}

// GStreamer's own writer, on standard error, is installed by gst_init and would write what
// initialization logs, as would the registry scanner it may start (which inherits standard
// error): the levels asked for are taken out of the environment, to be applied once ours has
// replaced it. None when a file the user named for the log keeps it.
const std::optional<std::string>& requestedLevels() {
    static const std::optional<std::string> levels = []() -> std::optional<std::string> {
        if (std::getenv("GST_DEBUG_FILE"))
            return std::nullopt;
        const char* requested = std::getenv("GST_DEBUG");
        std::string asked = requested ? requested : "";
        if (!asked.empty())
            ::unsetenv("GST_DEBUG");
        return asked;
    }();
    return levels;
}

}  // namespace

void takeDebugLevelsFromEnvironment() {
    requestedLevels();
}

void ensureGstreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::optional<std::string>& levels = requestedLevels();
        gst_init(nullptr, nullptr);
        if (!levels)
            return;
        gst_debug_remove_log_function(gst_debug_log_default);
        gst_debug_add_log_function(toSystemLog, nullptr, nullptr);
        if (!levels->empty())
            gst_debug_set_threshold_from_string(levels->c_str(), TRUE);
    });
}

}  // namespace platform::gst
