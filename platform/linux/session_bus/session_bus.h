#pragma once

#include <string>

namespace platform::linux_desktop {

// The session bus this program uses: the address the environment names, else the per-user bus
// at its well-known place; empty when there is none. Every client of the bus asks this first:
// without a bus, D-Bus clients (Qt's, GLib's) would start one themselves through dbus-launch,
// again and again, and may leave its daemon behind.
std::string sessionBusAddress();
bool hasSessionBus();

// Has every D-Bus library in the process take "no bus here" where there is none, instead of
// launching one. The tray then falls back to an XEmbed tray or none, and the portals are not
// used; nothing is spawned. Call before Qt or GLib open a connection.
void preventSessionBusAutolaunch();

}  // namespace platform::linux_desktop
