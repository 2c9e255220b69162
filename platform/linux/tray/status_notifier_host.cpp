#include "platform/linux/tray/status_notifier_host.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariant>

#include "platform/linux/session_bus/session_bus.h"

namespace platform::linux_desktop {

void askStatusNotifierHost(QObject* context, std::function<void(StatusNotifierAnswer)> answer) {
    // Without a session bus there is no D-Bus tray; asking for one would have the bus library
    // launch a bus of its own.
    if (!hasSessionBus() || !QDBusConnection::sessionBus().isConnected()) {
        answer(StatusNotifierAnswer::noWatcher);
        return;
    }
    auto bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.kde.StatusNotifierWatcher");
    auto get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierWatcher"),
                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"));
    get << service << QStringLiteral("IsStatusNotifierHostRegistered");
    // Addressed to a name nobody owns, the call is answered at once by the bus itself.
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(get), context);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, context,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         QDBusPendingReply<QDBusVariant> reply = *finished;
                         if (reply.isError()) {
                             answer(reply.error().type() == QDBusError::ServiceUnknown
                                        ? StatusNotifierAnswer::noWatcher
                                        : StatusNotifierAnswer::noAnswer);
                             return;
                         }
                         answer(reply.value().variant().toBool()
                                    ? StatusNotifierAnswer::hostRegistered
                                    : StatusNotifierAnswer::noHost);
                     });
}

}  // namespace platform::linux_desktop
