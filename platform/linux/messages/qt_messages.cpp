/*
 * Installs toSystemLog as Qt's message handler. It writes each message to the system log under a
 * source named after its category, then calls endIfX11ConnectionLost. A fatal message before
 * start-up has finished ends the process through failToStart.
 */
#include "platform/linux/messages/qt_messages.h"

#include <syslog.h>

#include <QString>
#include <QtGlobal>

#include "platform/common/system_log.h"
#include "platform/linux/process/start_up.h"
#include "platform/linux/xcb/x11_display.h"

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
    return LOG_NOTICE;
}

void toSystemLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // A message in category qt.qpa.xcb is logged as from "Qt qt.qpa.xcb"; a null or empty category
    // gives plain "Qt".
    const QByteArray source = context.category && *context.category
                                  ? QByteArray("Qt ") + context.category
                                  : QByteArray("Qt");
    writeSystemLog(priorityOf(type), source.toStdString(), message.toStdString());
    endIfX11ConnectionLost();
    if (type == QtFatalMsg && startingUp())
        failToStart(x11DisplayFailure("could not start on the X display"));
}

}  // namespace

void routeQtMessagesToSystemLog() {
    qInstallMessageHandler(toSystemLog);
}

}  // namespace platform::linux_desktop
