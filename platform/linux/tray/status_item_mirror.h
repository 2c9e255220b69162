#pragma once

#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>

#include "platform/desktop.h"
#include "platform/linux/tray/menu_mirror.h"
#include "platform/linux/tray/tray_host_watch.h"

namespace platform::linux_desktop {

// A status item with a button, always: whether the button can be seen is the tray host's
// business, and a host may start after the program.
std::shared_ptr<StatusItem> makeStatusItem(double length);

// Shows a status item as a tray icon with its menu while the item lives, from the moment a tray
// host runs. Clicking the icon with either button opens the menu. The tooltip tells the state.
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
    void makeTrayIcon();
    void watchImage(const std::shared_ptr<Image>& image);

    StatusItem& item_;
    QMenu menu_;
    std::unique_ptr<MenuMirror> menuMirror_;
    // Qt chooses the kind of tray (D-Bus or XEmbed) once, when the first icon is made, and
    // follows that kind of host as it restarts; so the icon is made once a host runs.
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::shared_ptr<Image> image_;
    // The icon is made anew only when the image or the panel's colour changes: a menu change
    // (every toggle) leaves it as it is.
    bool iconStale_ = true;
    std::optional<QColor> iconForeground_;
    bool syncScheduled_ = false;
};

}  // namespace platform::linux_desktop
