#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

namespace platform::linux_desktop {

class StatusNotifierAdaptor;

// A tray entry of our own on a D-Bus tray (StatusNotifierItem) that tells where the host was
// clicked. Qt's own D-Bus entry drops the position the host sends with a click, and under
// XWayland the pointer position the X server knows is wherever the pointer last left an X
// window: a menu opened there would appear far from the icon. Offers no exported menu, so every
// host asks for the menu by a click.
class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    // Registers with the session's StatusNotifierWatcher, and again whenever a watcher appears.
    StatusNotifierItem();
    ~StatusNotifierItem() override;

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);

signals:
    // A click of any button on the icon, at this position of the screen.
    void clicked(QPoint at);

private:
    friend class StatusNotifierAdaptor;
    void registerWithWatcher();

    QString service_;
    QIcon icon_;
    QString toolTip_;
    StatusNotifierAdaptor* adaptor_;
};

}  // namespace platform::linux_desktop
