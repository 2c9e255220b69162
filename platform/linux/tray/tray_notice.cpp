/*
 * Sends the program's messages to the user through the newest tray entry or the desktop's
 * notification service. File-level state holds that entry, the messages already shown and those
 * waiting. setNoticeTrayIcon must come before notices reach a tray; until it reports a ready tray,
 * noticeOnce queues them. The queue is shown in order once one is ready.
 */
#include "platform/linux/tray/tray_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSet>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace platform::linux_desktop {

namespace {

QSystemTrayIcon* trayIcon = nullptr;
TrayHostKind trayKind = TrayHostKind::none;
QSet<QString> shown;
QStringList waiting;

const QString title = QStringLiteral("Tavelin");

// Qt's D-Bus tray would also turn the icon into a warning sign while the message lasts; the
// icon keeps telling the state, so the message goes to the notification service alone.
void notify(const QString& message) {
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    auto call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                       service, QStringLiteral("Notify"));
    // Follows the freedesktop Notify call: replaces id 0 asks for a new notification, no icon,
    // actions or hints, and a timeout of -1 leaves its length to the server.
    call << title << uint(0) << QString() << title << message << QStringList() << QVariantMap()
         << int(-1);
    QDBusConnection::sessionBus().send(call);
}

// A D-Bus tray needs no Qt icon, since its notices go to the notification service; an XEmbed tray
// needs the icon for its balloon.
bool ready() {
    return trayKind == TrayHostKind::statusNotifier || (trayKind != TrayHostKind::none && trayIcon);
}

void show(const QString& message) {
    if (trayKind == TrayHostKind::statusNotifier)
        notify(message);
    else
        trayIcon->showMessage(title, message, QSystemTrayIcon::Information);
    // Recorded even when shown through noticeNow, so a later noticeOnce of the same text stays
    // silent.
    shown.insert(message);
}

}  // namespace

void setNoticeTrayIcon(QSystemTrayIcon* icon, TrayHostKind kind) {
    trayIcon = icon;
    trayKind = kind;
    if (!ready())
        return;
    for (const auto& message : std::as_const(waiting))
        show(message);
    waiting.clear();
}

void noticeOnce(const QString& message) {
    if (shown.contains(message) || waiting.contains(message))
        return;
    if (ready())
        show(message);
    else
        waiting << message;
}

// Never queued: without a ready tray it goes straight to the notification service.
void noticeNow(const QString& message) {
    if (ready())
        show(message);
    else
        notify(message);
}

}  // namespace platform::linux_desktop
