#pragma once

#include <QObject>
#include <functional>

namespace platform::linux_desktop {

// What the session's StatusNotifierWatcher said when asked whether a D-Bus (StatusNotifierItem)
// host is registered, as Qt then uses it instead of an XEmbed tray. Such hosts draw menus
// themselves and show no custom widgets in them.
enum class StatusNotifierAnswer {
    // No watcher on the bus, or no bus.
    noWatcher,
    hostRegistered,
    noHost,
    // The watcher failed the call or let it time out: a hung panel.
    noAnswer,
};

// Asks without waiting; `answer` runs once on the main thread when the reply or the call's
// timeout comes, unless `context` is gone by then.
void askStatusNotifierHost(QObject* context, std::function<void(StatusNotifierAnswer)> answer);

}  // namespace platform::linux_desktop
