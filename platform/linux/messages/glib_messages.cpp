/*
 * Sends GLib's log records and its print output to the system log. routeGlibMessagesToSystemLog
 * installs toSystemLog as the writer for every record, and printToSystemLog for both print
 * streams. toSystemLog keeps only each record's domain and message.
 */
#include "platform/linux/messages/glib_messages.h"

#include <glib.h>
#include <syslog.h>

#include <string>

#include "platform/common/system_log.h"

namespace platform::linux_desktop {

namespace {

// Checks from the most severe level down, so a record with several bits set takes its highest
// priority: a critical record flagged fatal still maps to LOG_ERR.
int priorityOf(GLogLevelFlags level) {
    if (level & G_LOG_LEVEL_ERROR)
        return LOG_CRIT;
    if (level & G_LOG_LEVEL_CRITICAL)
        return LOG_ERR;
    if (level & G_LOG_LEVEL_WARNING)
        return LOG_WARNING;
    if (level & G_LOG_LEVEL_MESSAGE)
        return LOG_NOTICE;
    if (level & G_LOG_LEVEL_INFO)
        return LOG_INFO;
    return LOG_DEBUG;
}

GLogWriterOutput toSystemLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    std::string domain = "GLib";
    std::string message;
    for (gsize i = 0; i < count; ++i) {
        const std::string key = fields[i].key;
        const auto* value = static_cast<const char*>(fields[i].value);
        // A negative length marks a nul-terminated value, as GLib's field convention has it.
        const std::size_t length =
            fields[i].length < 0 ? std::char_traits<char>::length(value) : fields[i].length;
        if (key == "GLIB_DOMAIN")
            domain.assign(value, length);
        else if (key == "MESSAGE")
            message.assign(value, length);
    }
    // Debug and info messages only where asked for (G_MESSAGES_DEBUG), as GLib's own writer does.
    if (!g_log_writer_default_would_drop(level, domain.c_str()))
        writeSystemLog(priorityOf(level), domain, message);
    // Handled even when dropped, so GLib does not fall back to its own writer on standard error.
    return G_LOG_WRITER_HANDLED;
}

void printToSystemLog(const gchar* text) {
    writeSystemLog(LOG_NOTICE, "GLib", text);
}

}  // namespace

void routeGlibMessagesToSystemLog() {
    g_log_set_writer_func(toSystemLog, nullptr, nullptr);
    g_set_print_handler(printToSystemLog);
    g_set_printerr_handler(printToSystemLog);
}

}  // namespace platform::linux_desktop
