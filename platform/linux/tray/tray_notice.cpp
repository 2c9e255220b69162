#include "platform/linux/tray/tray_notice.h"

#include <QSet>
#include <QSystemTrayIcon>

namespace platform::linux_desktop {

namespace {

QSystemTrayIcon* trayIcon = nullptr;
QSet<QString> shown;
QString waiting;

void show(const QString& message) {
    trayIcon->showMessage(QStringLiteral("Tavelin"), message, QSystemTrayIcon::Warning);
    shown.insert(message);
}

}  // namespace

void setNoticeTrayIcon(QSystemTrayIcon* icon) {
    trayIcon = icon;
    if (trayIcon && !waiting.isEmpty()) {
        show(waiting);
        waiting.clear();
    }
}

void noticeOnce(const QString& message) {
    if (shown.contains(message))
        return;
    if (trayIcon)
        show(message);
    else
        waiting = message;
}

}  // namespace platform::linux_desktop
