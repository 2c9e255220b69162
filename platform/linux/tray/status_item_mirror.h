#pragma once

#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

#include "platform/desktop.h"
#include "platform/linux/tray/menu_mirror.h"

namespace platform::linux_desktop {

// A status item whose button, where the desktop has a tray, is shown as a tray icon with its menu.
std::shared_ptr<StatusItem> makeStatusItem(double length);

// Shows a status item as a tray icon with its menu while the item lives. Clicking the icon with
// either button opens the menu.
class StatusItemMirror {
public:
    explicit StatusItemMirror(StatusItem& item);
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
    QSystemTrayIcon icon_;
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
