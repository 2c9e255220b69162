#pragma once

#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

#include "platform/desktop.h"
#include "platform/linux/tray/menu_mirror.h"
#include "platform/linux/tray/status_notifier_item.h"

namespace platform::linux_desktop {

// How a status item's button is shown in the tray.
enum class TrayEntry {
    // Qt's tray icon: in an XEmbed tray, or on a D-Bus tray with the menu exported to the host.
    qt,
    // Our own StatusNotifierItem where the session has a D-Bus tray, which opens the menu where
    // the host was clicked (Qt's tray icon elsewhere).
    atClicks,
};

// A status item whose button, where the desktop has a tray, is shown as a tray icon with its menu.
std::shared_ptr<StatusItem> makeStatusItem(double length);
// The same with TrayEntry::atClicks.
std::shared_ptr<StatusItem> makeStatusItemOpeningAtClicks(double length);

// Shows a status item as a tray icon with its menu while the item lives. Clicking the icon with
// either button opens the menu.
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
    void watchImage(const std::shared_ptr<Image>& image);

    StatusItem& item_;
    // One of the two.
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<StatusNotifierItem> notifier_;
    QMenu menu_;
    MenuMirror menuMirror_;
    std::shared_ptr<Image> image_;
    // The icon is made anew only when the image or the panel's colour changes: a menu change
    // (every toggle) leaves it as it is.
    bool iconStale_ = true;
    QColor iconForeground_;
    bool syncScheduled_ = false;
};

}  // namespace platform::linux_desktop
