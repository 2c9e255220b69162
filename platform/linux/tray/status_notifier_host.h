#pragma once

namespace platform::linux_desktop {

// Whether the tray is a D-Bus StatusNotifierItem host, as Qt then uses it instead of an XEmbed
// tray. Such hosts draw menus themselves and show no custom widgets in them.
bool statusNotifierHostPresent();

}  // namespace platform::linux_desktop
