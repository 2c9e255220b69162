#include "platform/linux/portal/global_shortcuts.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include "platform/backend.h"
#include "platform/linux/portal/shortcut_trigger.h"
#include "platform/linux/session_bus/session_bus.h"
#include "platform/linux/tray/tray_conditions.h"

namespace platform::linux_desktop {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString toggleId = QStringLiteral("toggle");
const QString toggleDescription = QStringLiteral("Show or hide the overlay");
// Long enough for the bus to start the portal on first use.
constexpr int portalStartTimeoutMs = 5000;
// How long a portal that left the bus may take to come back before the hot key is given up.
constexpr int portalReturnTimeoutMs = 10000;

struct Shortcut {
    QString id;
    QVariantMap properties;
};

}  // namespace
}  // namespace platform::linux_desktop

Q_DECLARE_METATYPE(platform::linux_desktop::Shortcut)

namespace platform::linux_desktop {

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Request and session handles are unique per connection; the portal builds their object paths
// from our tokens, so we can listen on a path before the call that creates it.
QString nextToken() {
    static unsigned counter = 0;
    return QStringLiteral("tavelin%1").arg(++counter);
}

// KDE's backend files a session's shortcuts under the session's token when the program has no
// application id, and keeps the key the user gave them there: each binding keeps one token for
// good, so that key still holds after the portal restarts and in the program's next run.
QString sessionTokenFor(unsigned binding) {
    return binding == 1 ? QStringLiteral("tavelin") : QStringLiteral("tavelin_%1").arg(binding);
}

// A connection of its own for each portal met. KDE's backend outlives a portal frontend that
// restarts and still holds the session made through it; a session under the same token on the
// same connection would collide with that one.
QDBusConnection freshConnection() {
    static unsigned counter = 0;
    return QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QStringLiteral("tavelin-global-shortcuts-%1").arg(++counter));
}

QString senderPathElement(const QDBusConnection& bus) {
    return bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
}

// Portals of some versions return the session handle as a string, others as an object path.
QString objectPathIn(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// One portal session holding one shortcut: created, then bound; once the user has accepted,
// each activation is a press of the hot key. A portal that restarts loses its sessions and
// requests: they are made anew once it is back. Anything else leaves the program without it.
class ShortcutSession : public QObject {
    Q_OBJECT

public:
    ShortcutSession(QDBusConnection sessionBus, std::uint32_t keyCode, std::uint32_t modifiers,
                    QString trigger)
        : QObject(QCoreApplication::instance()),
          sessionBus_(std::move(sessionBus)),
          bus_(freshConnection()),
          sessionToken_(sessionTokenFor(++bindings)),
          keyCode_(keyCode),
          modifiers_(modifiers),
          trigger_(std::move(trigger)) {}

    ~ShortcutSession() override { QDBusConnection::disconnectFromBus(bus_.name()); }

    void start() {
        portalWatch_ = new QDBusServiceWatcher(portalService, sessionBus_,
                                               QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(portalWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &ShortcutSession::portalOwnerChanged);
        returnBound_.setSingleShot(true);
        returnBound_.setInterval(portalReturnTimeoutMs);
        connect(&returnBound_, &QTimer::timeout, this, &ShortcutSession::giveUp);
        if (!subscribeActivated()) {
            giveUp();
            return;
        }
        askPortal();
    }

private:
    bool subscribeActivated() {
        return bus_.connect(portalService, portalPath, shortcutsInterface,
                            QStringLiteral("Activated"), this,
                            SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    }

    void unsubscribeActivated() {
        bus_.disconnect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"),
                        this, SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    }

    // The portal's interface version tells whether it offers global shortcuts at all.
    void askPortal() {
        auto get = QDBusMessage::createMethodCall(portalService, portalPath,
                                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("Get"));
        get << shortcutsInterface << QStringLiteral("version");
        auto* watcher =
            new QDBusPendingCallWatcher(bus_.asyncCall(get, portalStartTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, round = round_](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    if (round != round_)
                        return;
                    if (finished->isError())
                        giveUp();
                    else
                        createSession();
                });
    }

    void createSession() {
        sessionPath_ = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                           .arg(senderPathElement(bus_), sessionToken_);
        // KDE Plasma 5's backend registers a session's shortcuts with its key daemon only from
        // the shortcuts given here, as an early form of the interface had it; its BindShortcuts
        // merely opens the desktop's shortcut settings. The frontend passes the option on, and
        // other backends ignore it.
        request(QStringLiteral("CreateSession"), {},
                {{QStringLiteral("session_handle_token"), sessionToken_},
                 {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts())}},
                SLOT(sessionCreated(uint, QVariantMap)));
    }

    QList<Shortcut> shortcuts() const {
        return {{toggleId,
                 {{QStringLiteral("description"), toggleDescription},
                  {QStringLiteral("preferred_trigger"), trigger_}}}};
    }

    void portalOwnerChanged(const QString&, const QString& oldOwner, const QString& newOwner) {
        // The bus starting the portal for our first call.
        if (oldOwner.isEmpty() && !returnBound_.isActive())
            return;
        // Whatever the portal held for us went with it.
        ++round_;
        if (!requestPath_.isEmpty())
            endRequest(responseSlot_);
        bound_ = false;
        if (!renewConnection()) {
            giveUp();
            return;
        }
        if (newOwner.isEmpty()) {
            returnBound_.start();
            // A portal the bus starts on demand comes back only when asked for.
            sessionBus_.asyncCall(
                QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"))
                << portalService << uint(0));
            return;
        }
        returnBound_.stop();
        askPortal();
    }

    bool renewConnection() {
        unsubscribeActivated();
        sessionPath_.clear();
        QDBusConnection::disconnectFromBus(bus_.name());
        bus_ = freshConnection();
        return bus_.isConnected() && subscribeActivated();
    }

private slots:
    void sessionCreated(uint response, const QVariantMap& results) {
        endRequest(SLOT(sessionCreated(uint, QVariantMap)));
        if (response != 0) {
            giveUp();
            return;
        }
        const QString handle = objectPathIn(results.value(QStringLiteral("session_handle")));
        if (!handle.isEmpty())
            sessionPath_ = handle;
        request(QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(sessionPath_)),
                 QVariant::fromValue(shortcuts()), QString()},
                {}, SLOT(shortcutsBound(uint, QVariantMap)));
    }

    void shortcutsBound(uint response, const QVariantMap&) {
        endRequest(SLOT(shortcutsBound(uint, QVariantMap)));
        if (response != 0) {
            giveUp();
            return;
        }
        bound_ = true;
    }

    void activated(const QDBusObjectPath& session, const QString& id, qulonglong,
                   const QVariantMap&) {
        if (bound_ && session.path() == sessionPath_ && id == toggleId)
            backend::deliverHotKeyPressed(keyCode_, modifiers_);
    }

private:
    // Calls `method` with `arguments` and an options map holding a fresh handle_token, having
    // subscribed `responseSlot` to the Response of the request object it is about to create.
    void request(const QString& method, QList<QVariant> arguments, QVariantMap options,
                 const char* responseSlot) {
        const QString token = nextToken();
        requestPath_ = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                           .arg(senderPathElement(bus_), token);
        if (!subscribeResponse(requestPath_, responseSlot)) {
            giveUp();
            return;
        }
        options.insert(QStringLiteral("handle_token"), token);
        arguments.append(options);
        auto call =
            QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
        call.setArguments(arguments);
        responseSlot_ = responseSlot;
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, responseSlot, predicted = requestPath_](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    // The response may already have come, and the next request begun. Every
                    // portal with global shortcuts makes the request's path from our token.
                    if (requestPath_ != predicted || !finished->isError())
                        return;
                    unsubscribeResponse(predicted, responseSlot);
                    giveUp();
                });
    }

    void endRequest(const char* responseSlot) {
        unsubscribeResponse(requestPath_, responseSlot);
        requestPath_.clear();
    }

    bool subscribeResponse(const QString& path, const char* slot) {
        return bus_.connect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                            slot);
    }

    void unsubscribeResponse(const QString& path, const char* slot) {
        bus_.disconnect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                        slot);
    }

    // The program goes on without the hot key, and the tray says so; a session the portal made is
    // closed again, before our connection goes, which would take the call along.
    void giveUp() {
        reportHotKeyNotGranted();
        ++round_;
        returnBound_.stop();
        delete portalWatch_;
        portalWatch_ = nullptr;
        unsubscribeActivated();
        if (sessionPath_.isEmpty()) {
            deleteLater();
            return;
        }
        auto* closing = new QDBusPendingCallWatcher(
            bus_.asyncCall(QDBusMessage::createMethodCall(
                portalService, sessionPath_, sessionInterface, QStringLiteral("Close"))),
            this);
        connect(closing, &QDBusPendingCallWatcher::finished, this, &QObject::deleteLater);
    }

    static inline unsigned bindings = 0;
    // Watches the portal and starts it again; each portal met is talked to on `bus_`.
    QDBusConnection sessionBus_;
    QDBusConnection bus_;
    QDBusServiceWatcher* portalWatch_ = nullptr;
    QString sessionToken_;
    std::uint32_t keyCode_;
    std::uint32_t modifiers_;
    QString trigger_;
    QString sessionPath_;
    QString requestPath_;
    const char* responseSlot_ = nullptr;
    bool bound_ = false;
    // Counts the portals met: answers meant for one that has gone are dropped.
    unsigned round_ = 0;
    QTimer returnBound_;
};

}  // namespace

bool bindGlobalShortcut(std::uint32_t keyCode, std::uint32_t modifiers) {
    const auto trigger = shortcutTrigger(keyCode, modifiers);
    // Without a session bus there is no portal; asking for one would have the bus library launch
    // a bus of its own.
    if (!trigger || !hasSessionBus()) {
        reportHotKeyNotGranted();
        return false;
    }
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        reportHotKeyNotGranted();
        return false;
    }
    // The bus matches slots to signals by type name, which only a registered type has.
    qRegisterMetaType<QDBusObjectPath>();
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    // Whether the portal offers global shortcuts is learnt without waiting; a portal without
    // them is told like a user's refusal.
    (new ShortcutSession(bus, keyCode, modifiers, QString::fromStdString(*trigger)))->start();
    return true;
}

}  // namespace platform::linux_desktop

#include "global_shortcuts.moc"
