#pragma once

#include <QString>

class QSystemTrayIcon;

// Messages for the user, shown by the tray icon of the program's status item.
namespace platform::linux_desktop {

// The newest tray icon shows the program's messages; null when it goes away.
void setNoticeTrayIcon(QSystemTrayIcon* icon);
// Shows the message once per process; a message sent while no tray icon exists waits for one.
void noticeOnce(const QString& message);

}  // namespace platform::linux_desktop
