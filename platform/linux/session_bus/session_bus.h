#pragma once

namespace platform::linux_desktop {

// Without a session bus, D-Bus clients (Qt's, GLib's) would start one themselves through
// dbus-launch, again and again, and may leave its daemon behind. The tray then falls back to an
// XEmbed tray or none, and the portals are not used; nothing is spawned. Call before Qt or GLib
// open a connection.
void preventSessionBusAutolaunch();

}  // namespace platform::linux_desktop
