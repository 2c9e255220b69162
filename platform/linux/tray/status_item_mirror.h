#pragma once

#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>

#include "platform/desktop.h"
#include "platform/linux/tray/menu_mirror.h"
#include "platform/linux/tray/status_notifier_item.h"
#include "platform/linux/tray/tray_host_watch.h"

namespace platform::linux_desktop {

// How a status item's button is shown in the tray. On an XEmbed tray both are Qt's tray icon.
// On a D-Bus tray both are our own StatusNotifierItem, which opens the menu where the host was
// clicked: Qt's own D-Bus entry waits on the host's watcher when it is made, draws its pictures
// anew for every call, and leaves some menu calls unanswered.
enum class TrayEntry {
    // The menu is exported to the host too, which draws it on a right click.
    exportedMenu,
    // Every click opens our own menu, widgets included.
    atClicks,
};

// A status item with a button, always: whether the button can be seen is the tray host's
// business, and a host may start after the program.
std::shared_ptr<StatusItem> makeStatusItem(double length);
// The same with TrayEntry::atClicks.
std::shared_ptr<StatusItem> makeStatusItemOpeningAtClicks(double length);

// Shows a status item as a tray icon with its menu while the item lives, from the moment a tray
// host runs. Clicking the icon with either button opens the menu. The tooltip tells the state.
class StatusItemMirror {
public:
    StatusItemMirror(StatusItem& item, TrayEntry entry);
    ~StatusItemMirror();
    StatusItemMirror(const StatusItemMirror&) = delete;
    StatusItemMirror& operator=(const StatusItemMirror&) = delete;

private:
    // Changes arrive while the model is mid-way (a menu action retitling the item that was
    // chosen); the tray follows once control is back in the event loop.
    void scheduleSync();
    void sync();
    void makeTrayIcon();
    void watchImage(const std::shared_ptr<Image>& image);

    StatusItem& item_;
    Observable::Subscription itemChanges_;
    TrayEntry entry_;
    QMenu menu_;
    std::unique_ptr<MenuMirror> menuMirror_;
    // Qt chooses the kind of tray (D-Bus or XEmbed) once, when the first icon is made, and
    // follows that kind of host as it restarts; so the icon is made once a host runs.
    std::unique_ptr<QSystemTrayIcon> icon_;
    // Instead of the icon, on a D-Bus tray.
    std::unique_ptr<StatusNotifierItem> notifier_;
    std::shared_ptr<Image> image_;
    Observable::Subscription imageChanges_;
    // The icon is made anew only when the image or the panel's colour changes: a menu change
    // (every toggle) leaves it as it is.
    bool iconStale_ = true;
    std::optional<QColor> iconForeground_;
    bool syncScheduled_ = false;
};

}  // namespace platform::linux_desktop
