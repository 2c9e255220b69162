#pragma once

#include <QColor>
#include <functional>
#include <optional>

// The desktop's tray hosts, followed while the program runs: a panel may start after the
// program, restart, or change its colours.
namespace platform::linux_desktop {

enum class TrayHostKind { none, xembed, statusNotifier };

// A D-Bus StatusNotifierItem host where one is registered (Qt prefers it then), otherwise an
// XEmbed tray manager (owner of _NET_SYSTEM_TRAY_S<screen>) where one runs.
TrayHostKind trayHostKind();
// The foreground colour the XEmbed tray announces for its icons (_NET_SYSTEM_TRAY_COLORS).
std::optional<QColor> trayForeground();
// Called on the main thread when a host comes or goes or the announced colours change. Handlers
// stay for the life of the process.
void onTrayHostChange(std::function<void()> handler);

}  // namespace platform::linux_desktop
