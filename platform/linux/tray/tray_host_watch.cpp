#include "platform/linux/tray/tray_host_watch.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QSocketNotifier>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/application/qt_application.h"
#include "platform/linux/session_bus/session_bus.h"
#include "platform/linux/tray/status_notifier_host.h"
#include "platform/linux/xcb/x11_properties.h"

namespace platform::linux_desktop {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T* reply) {
    return Reply<T>(reply, &std::free);
}

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// The XEmbed side runs on a connection of its own: the tray manager's window needs our property
// events, and on Qt's connection the event mask we set on it would replace the one Qt sets there
// to follow the tray, and the other way round.
class TrayHostWatch : public QObject {
    Q_OBJECT

public:
    TrayHostWatch() {
        application();
        watchXEmbed();
        watchStatusNotifier();
        askWatcher();
        if (notifier_)
            readEvents();
    }

    TrayHostKind kind() const { return kind_; }
    std::optional<QColor> foreground() const { return foreground_; }
    void add(std::function<void()> handler) { handlers_.push_back(std::move(handler)); }

private slots:
    // One question at a time: a watcher that announces hosts but never answers gathers no calls.
    void askWatcher() {
        if (asking_) {
            askAgain_ = true;
            return;
        }
        asking_ = true;
        askStatusNotifierHost(this, [this](StatusNotifierAnswer answer) {
            asking_ = false;
            watcher_ = answer;
            if (std::exchange(askAgain_, false))
                askWatcher();
            update();
        });
    }

private:
    void update() {
        TrayHostKind kind = TrayHostKind::none;
        switch (watcher_) {
            case StatusNotifierAnswer::hostRegistered:
                kind = TrayHostKind::statusNotifier;
                break;
            case StatusNotifierAnswer::noWatcher:
            case StatusNotifierAnswer::noHost:
                kind = manager_ ? TrayHostKind::xembed : TrayHostKind::none;
                break;
            case StatusNotifierAnswer::noAnswer:
                // Qt asks the watcher itself, waiting for the answer, when the first icon is
                // made; with a watcher that does not answer, no icon is made at all.
                break;
        }
        const auto foreground = readForeground();
        if (kind == kind_ && foreground == foreground_)
            return;
        kind_ = kind;
        foreground_ = foreground;
        for (std::size_t i = 0; i < handlers_.size(); ++i)
            handlers_[i]();
    }

    void watchXEmbed() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        // Atoms, windows and selections are the server's: those the program's connection knows
        // hold here too.
        selection_ = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber());
        colors_ = atom("_NET_SYSTEM_TRAY_COLORS");
        const auto* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
        if (!xfixes || !xfixes->present)
            return;
        xfixesEvent_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        std::free(xcb_xfixes_query_version_reply(
            connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr));
        xcb_xfixes_select_selection_input(
            connection_, rootWindow(), atom(selection_),
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        followManager();
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                      QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    }

    void watchStatusNotifier() {
        // Without a session bus there is no D-Bus tray; asking for one would have the bus library
        // launch a bus of its own.
        if (!hasSessionBus())
            return;
        auto bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        auto* services = new QDBusServiceWatcher(watcherService, bus,
                                                 QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(services, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &TrayHostWatch::askWatcher);
        // A watcher may run before the panel that hosts the items registers with it.
        for (const char* signal :
             {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
            bus.connect(watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService,
                        QString::fromLatin1(signal), this, SLOT(askWatcher()));
        }
    }

    void followManager() {
        manager_ = selectionOwner(selection_).value_or(XCB_WINDOW_NONE);
        if (manager_) {
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(connection_, manager_, XCB_CW_EVENT_MASK, &mask);
        }
        xcb_flush(connection_);
    }

    std::optional<QColor> readForeground() const {
        if (!manager_)
            return std::nullopt;
        auto reply = own(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, manager_, colors_, XCB_ATOM_CARDINAL, 0, 12),
            nullptr));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 12)
            return std::nullopt;
        // Foreground first, then error, warning and success; 16 bits a channel.
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        return QColor::fromRgb(int(values[0] >> 8) & 0xff, int(values[1] >> 8) & 0xff,
                               int(values[2] >> 8) & 0xff);
    }

    // Replies read on the way may bring events into the connection's queue, where the socket
    // no longer announces them: read until a pass changes nothing.
    void readEvents() {
        for (;;) {
            bool changed = false;
            while (auto event = own(xcb_poll_for_event(connection_))) {
                const int type = event->response_type & 0x7f;
                if (type == xfixesEvent_) {
                    followManager();
                    changed = true;
                } else if (type == XCB_PROPERTY_NOTIFY) {
                    const auto* notify =
                        reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                    changed = changed || (notify->window == manager_ && notify->atom == colors_);
                }
            }
            if (xcb_connection_has_error(connection_)) {
                // The display is gone; the program's own connection ends the process.
                notifier_->setEnabled(false);
                return;
            }
            if (!changed)
                return;
            update();
        }
    }

    xcb_connection_t* connection_ = nullptr;
    std::string selection_;
    xcb_atom_t colors_ = XCB_ATOM_NONE;
    int xfixesEvent_ = -1;
    xcb_window_t manager_ = XCB_WINDOW_NONE;
    std::unique_ptr<QSocketNotifier> notifier_;
    StatusNotifierAnswer watcher_ = StatusNotifierAnswer::noAnswer;
    bool asking_ = false;
    bool askAgain_ = false;
    TrayHostKind kind_ = TrayHostKind::none;
    std::optional<QColor> foreground_;
    std::vector<std::function<void()>> handlers_;
};

TrayHostWatch& watch() {
    static auto* instance = new TrayHostWatch;
    return *instance;
}

}  // namespace

TrayHostKind trayHostKind() {
    return watch().kind();
}

std::optional<QColor> trayForeground() {
    return watch().foreground();
}

void onTrayHostChange(std::function<void()> handler) {
    watch().add(std::move(handler));
}

}  // namespace platform::linux_desktop

#include "tray_host_watch.moc"
