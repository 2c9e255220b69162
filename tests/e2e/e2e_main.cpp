// The program with the in-memory camera, for the end-to-end tests. The test chooses what the
// camera's user answers to the permission prompt and whether the camera hangs in its start, and
// may ask for a report, written as the process ends, of whether each capture session was still
// running, and one kept up to date of what its tray icon carries (the tooltip, which an X tray
// shows only as pixels); everything else is the real program.
#include <QCoreApplication>
#include <QSaveFile>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "app/tavelin_main.h"
#include "platform/headless/control.h"
#include "platform/linux/tray/status_notifier_item.h"

namespace {

std::string reportPath;

void reportSessions() {
    std::ofstream report(reportPath);
    for (const auto& session : platform::headless::sessions())
        report << "session running=" << (session->isRunning() ? "true" : "false") << '\n';
}

// Each tray icon's tooltip, its lines joined with " | ", one icon a line; replaced whole, so a
// reader never sees half of it.
void reportTray() {
    static QByteArray reported;
    QByteArray report;
    QStringList tips;
    for (auto* icon : qApp->findChildren<QSystemTrayIcon*>())
        tips << icon->toolTip();
    for (auto* item : qApp->findChildren<platform::linux_desktop::StatusNotifierItem*>())
        tips << item->toolTip();
    for (auto& tip : tips)
        report +=
            "tooltip " + tip.replace(QLatin1Char('\n'), QStringLiteral(" | ")).toUtf8() + '\n';
    if (report == reported)
        return;
    QSaveFile file(QString::fromLocal8Bit(qgetenv("TAVELIN_E2E_TRAY_REPORT")));
    if (file.open(QIODevice::WriteOnly) && file.write(report) == report.size() && file.commit())
        reported = report;
}

void startTrayReport() {
    if (qEnvironmentVariableIsEmpty("TAVELIN_E2E_TRAY_REPORT"))
        return;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, reportTray);
    timer->start(50);
}

Q_COREAPP_STARTUP_FUNCTION(startTrayReport)

}  // namespace

int main(int argc, char** argv) {
    const char* access = std::getenv("TAVELIN_E2E_CAMERA_ACCESS");
    platform::headless::setAccessAnswer(!access || std::string_view(access) != "denied");
    const char* start = std::getenv("TAVELIN_E2E_CAMERA_START");
    platform::headless::setSessionStartHangs(start && std::string_view(start) == "hangs");
    if (const char* path = std::getenv("TAVELIN_E2E_REPORT")) {
        reportPath = path;
        std::at_quick_exit(reportSessions);
    }
    return tavelinMain(argc, argv);
}
