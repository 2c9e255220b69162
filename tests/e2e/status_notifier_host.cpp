// A tray host of the D-Bus kind (StatusNotifierItem) for the end-to-end tests, with the desktop's
// notification service beside it, as panels have. It owns org.kde.StatusNotifierWatcher and
// org.freedesktop.Notifications on the session bus, says that a host is registered, prints
// "ready" once it is, then "item SERVICE" for each tray item that registers and "notice BODY"
// for each notification, until killed. With the argument "notifications", the notification
// service alone: a desktop with no tray.
//
// With --hung it plays a panel that has hung: both services hold every call unanswered, and the
// watcher still announces a new host every 200 ms, as a panel restarting in a loop would.
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <cstdio>

namespace {

// Also the bus name the watcher owns, and the name in the error message.
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// A virtual object gets every message sent to its path; returning true means the message was dealt
// with.
class Watcher : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
            "direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
            "direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierHostRegistered\"/>"
            "</interface>");
    }

    explicit Watcher(bool hung) : hung_(hung) {}

    // When hung, every message counts as handled but none is answered, so callers wait until their
    // own timeout.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (hung_)
            return true;
        const QString member = message.member();
        // Get takes (interface, property); only the property name at index 1 is looked at.
        if (message.interface() == propertiesInterface && member == QLatin1String("Get")) {
            const QString name = message.arguments().value(1).toString();
            const QVariantMap all = properties();
            // An unknown property name is left unhandled.
            if (!all.contains(name))
                return false;
            // Wrapped in QDBusVariant so the reply carries the variant that Get returns.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all[name]))));
            return true;
        }
        if (message.interface() == propertiesInterface && member == QLatin1String("GetAll")) {
            // All three properties as a{sv}, whichever interface the caller named.
            connection.send(message.createReply(properties()));
            return true;
        }
        if (member == QLatin1String("RegisterStatusNotifierItem")) {
            const QString service = message.arguments().value(0).toString();
            // Appended with no check, so a service that registers twice is listed and printed
            // twice.
            items_ << service;
            // Flushed at once so that a test reading the pipe sees each line as it happens.
            std::printf("item %s\n", qPrintable(service));
            std::fflush(stdout);
            connection.send(message.createReply());
            return true;
        }
        // Accepted but not recorded; IsStatusNotifierHostRegistered reports true regardless.
        if (member == QLatin1String("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    // Built afresh on each call, so RegisteredStatusNotifierItems holds every registration so far.
    QVariantMap properties() const {
        return {{QStringLiteral("RegisteredStatusNotifierItems"), items_},
                {QStringLiteral("IsStatusNotifierHostRegistered"), true},
                {QStringLiteral("ProtocolVersion"), 0}};
    }

    bool hung_;
    QStringList items_;
};

class Notifications : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Notifications\">"
            "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"u\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/>"
            "<arg type=\"i\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/></method>"
            "</interface>");
    }

    explicit Notifications(bool hung) : hung_(hung) {}

    // Same as the watcher: when hung, every message is swallowed without a reply.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (hung_)
            return true;
        // Only Notify is served; every other member is left unhandled.
        if (message.member() != QLatin1String("Notify"))
            return false;
        // Summary, then body.
        std::printf("notice %s\n", qPrintable(message.arguments().value(4).toString()));
        std::fflush(stdout);
        // Notification IDs count up from 1: the first Notify is answered with 1, the second with
        // 2.
        connection.send(message.createReply(QVariant::fromValue(uint(++shown_))));
        return true;
    }

private:
    bool hung_;
    uint shown_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // "--hung" is found anywhere among the arguments.
    const bool hung = app.arguments().contains(QStringLiteral("--hung"));
    auto bus = QDBusConnection::sessionBus();
    // Both objects live on main's stack, so they outlive their registration until app.exec()
    // returns.
    Watcher watcher(hung);
    Notifications notifications(hung);
    // The tray is left out only when the first argument is exactly "notifications".
    const bool tray = argc < 2 || QByteArray(argv[1]) != "notifications";
    // The notification service is always registered first; the watcher's path and name follow only
    // with the tray, and any failure exits with 1.
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                   &notifications) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications")) ||
        (tray && (!bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher) ||
                  !bus.registerService(watcherInterface)))) {
        std::fprintf(stderr, "%s: cannot serve %s on the session bus\n", argv[0],
                     qPrintable(watcherInterface));
        return 1;
    }
    // Declared outside the branch so that it keeps running through app.exec().
    QTimer announce;
    if (hung) {
        QObject::connect(&announce, &QTimer::timeout, [&bus] {
            // A signal with no arguments, sent from the watcher's path even though no calls are
            // answered.
            bus.send(QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                                watcherInterface,
                                                QStringLiteral("StatusNotifierHostRegistered")));
        });
        announce.start(200);
    }
    // Printed only after every name is owned, so a test that waits for "ready" finds the services
    // on the bus.
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
