#include "platform/linux/tray/ways_in.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include "platform/linux/tray/tray_conditions.h"
#include "platform/linux/tray/tray_host_watch.h"
#include "platform/linux/tray/tray_notice.h"

namespace platform::linux_desktop {

namespace {

// The commands that show or hide the running program's overlay and quit it.
constexpr const char* toggleCommand = "tavelin --toggle";
constexpr const char* quitCommand = "tavelin --quit";

// A panel that starts with the session may come up a little after the program.
constexpr int trayGraceMs = 5000;

// The ways in as they stand now, in a few sentences after `opening`.
QString waysIn(const QString& opening) {
    const TrayConditions conditions = trayConditions();
    QStringList toggles;
    if (conditions.hotKeyX11FocusOnly)
        toggles << QStringLiteral("Super+Alt+G (while an X11 window has the focus)");
    else if (!conditions.hotKeyTaken && !conditions.hotKeyNotGranted)
        toggles << QStringLiteral("Super+Alt+G");
    if (trayHostKind() != TrayHostKind::none)
        toggles << QStringLiteral("the tray menu");
    toggles << QStringLiteral("the launcher's actions");
    const QString command = QStringLiteral("the command %1").arg(QString::fromUtf8(toggleCommand));
    return QStringLiteral(
               "%1 Show or hide the overlay with %2 or %3. Quit with the launcher's "
               "actions or the command %4.")
        .arg(opening, toggles.join(QStringLiteral(", ")), command, QString::fromUtf8(quitCommand));
}

}  // namespace

void noticeWaysIn() {
    noticeNow(waysIn(QStringLiteral("Tavelin is running.")));
}

void noticeWaysInUnlessATrayAppears() {
    QTimer::singleShot(trayGraceMs, [] {
        if (trayHostKind() == TrayHostKind::none)
            noticeNow(
                waysIn(QStringLiteral("No tray runs on this desktop, so Tavelin shows no "
                                      "icon.")));
    });
}

}  // namespace platform::linux_desktop
