// Floods a D-Bus tray item, as a hostile client on the session bus would: COUNT calls to the
// item's objects, a mix of every kind a panel makes, with up to 64 waiting for their replies at
// once. Every reply is read, so what grows is the item's, not the bus's queue for us. Prints
// "replies N errors E" once all have come.
//
//   tavelin-e2e-dbus-flood SERVICE COUNT
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <cstdio>

namespace {

QDBusMessage call(const QString& service, int kind) {
    const QString item = QStringLiteral("org.kde.StatusNotifierItem");
    const QString menu = QStringLiteral("com.canonical.dbusmenu");
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    switch (kind % 4) {
        case 0:
            return QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                  properties, QStringLiteral("GetAll"))
                   << item;
        case 1:
            return QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                  properties, QStringLiteral("Get"))
                   << item << QStringLiteral("IconPixmap");
        case 2:
            return QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"), menu,
                                                  QStringLiteral("GetLayout"))
                   << 0 << -1 << QStringList();
        default:
            return QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"), menu,
                                                  QStringLiteral("GetProperty"))
                   << 1 << QStringLiteral("label");
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString service = QString::fromLocal8Bit(argv[1]);
    const int count = QString::fromLocal8Bit(argv[2]).toInt();
    auto bus = QDBusConnection::sessionBus();
    int sent = 0;
    int replies = 0;
    int errors = 0;
    std::function<void()> send = [&] {
        const int kind = sent++;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call(service, kind)), &app);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&](auto* finished) {
            finished->deleteLater();
            ++replies;
            errors += finished->isError() ? 1 : 0;
            if (sent < count)
                send();
            else if (replies == count)
                app.quit();
        });
    };
    for (int i = 0; i < 64 && sent < count; ++i)
        send();
    if (count > 0)
        app.exec();
    std::printf("replies %d errors %d\n", replies, errors);
    return 0;
}
