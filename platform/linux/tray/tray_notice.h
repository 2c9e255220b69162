#pragma once

#include <QString>

#include "platform/linux/tray/tray_host_watch.h"

class QSystemTrayIcon;

// Messages for the user, shown by the tray icon of the program's status item.
namespace platform::linux_desktop {

// The newest tray entry shows the program's messages: on an XEmbed tray `icon`, Qt's icon there;
// beside a D-Bus tray the notification service, with or without Qt's icon. Kind none when the
// entry goes away.
void setNoticeTrayIcon(QSystemTrayIcon* icon, TrayHostKind kind);
// Shows the message once per process where the desktop can show notices: a balloon at an XEmbed
// tray icon, the desktop's notification service beside a D-Bus tray. Messages sent while no
// tray icon exists wait for one.
void noticeOnce(const QString& message);
// Shows the message now, however often it was shown before: through the tray where one is ready,
// otherwise through the desktop's notification service.
void noticeNow(const QString& message);

}  // namespace platform::linux_desktop
