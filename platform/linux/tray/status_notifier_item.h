#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <memory>

class QMenu;

namespace platform::linux_desktop {

class DBusMenu;
class StatusNotifierAdaptor;

// One picture of the icon: ARGB32 in network byte order.
struct IconPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using IconPixmaps = QList<IconPixmap>;

// A tray entry of our own on a D-Bus tray (StatusNotifierItem) that tells where the host was
// clicked. Qt's own D-Bus entry drops the position the host sends with a click, and under
// XWayland the pointer position the X server knows is wherever the pointer last left an X
// window: a menu opened there would appear far from the icon. The icon's pictures are drawn once
// per icon, not for each host that asks.
class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    // Registers with the session's StatusNotifierWatcher, and again whenever a watcher appears.
    // With `exportedMenu`, the host shows that menu itself on a right click; without, every host
    // asks for the menu by a click.
    explicit StatusNotifierItem(QMenu* exportedMenu = nullptr);
    ~StatusNotifierItem() override;

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);
    const QString& toolTip() const { return toolTip_; }

signals:
    // A click of any button on the icon, at this position of the screen.
    void clicked(QPoint at);

private:
    friend class StatusNotifierAdaptor;
    void registerWithWatcher();

    QString service_;
    QIcon icon_;
    IconPixmaps pixmaps_;
    QString toolTip_;
    std::unique_ptr<DBusMenu> menu_;
    StatusNotifierAdaptor* adaptor_;
};

}  // namespace platform::linux_desktop
