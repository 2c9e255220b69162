/*
 * Sends Qt's log messages to syslog instead of standard error, under the "tavelin" tag with the
 * process id, at a syslog priority that matches each Qt message type.
 */
#include "platform/linux/qt_messages.h"

#include <syslog.h>

#include <QString>
#include <QtGlobal>

namespace platform::linux_desktop {

namespace {

int priorityOf(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return LOG_DEBUG;
        case QtInfoMsg:
            return LOG_INFO;
        case QtWarningMsg:
            return LOG_WARNING;
        case QtCriticalMsg:
            return LOG_ERR;
        case QtFatalMsg:
            return LOG_CRIT;
    }
    // Reached only for a type value outside the five cases above.
    return LOG_NOTICE;
}

void toSyslog(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // The text goes in as an argument to "%s", so a percent sign in a message is printed as it
    // stands.
    syslog(priorityOf(type), "%s", message.toLocal8Bit().constData());
}

}  // namespace

void routeQtMessagesToSyslog() {
    openlog("tavelin", LOG_PID, LOG_USER);
    qInstallMessageHandler(toSyslog);
}

}  // namespace platform::linux_desktop
