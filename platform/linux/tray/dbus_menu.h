#pragma once

#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class QAction;
class QMenu;

namespace platform::linux_desktop {

class DBusMenuAdaptor;

// A QMenu shown to a D-Bus tray host through the com.canonical.dbusmenu interface, which hosts
// draw themselves: titles, enabled and checked states and submenus, no custom widgets. Each call
// answers from the menu as it is, so its cost does not grow with the number of calls; changes
// reach the host as one layout update per turn of the event loop.
// The bus gives the context of a call (for error replies) to the object of its adaptor.
class DBusMenu : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    // Exports `menu` at `path` on the session bus while this object lives.
    DBusMenu(QMenu& menu, QString path);
    ~DBusMenu() override;

    const QString& path() const { return path_; }

private:
    friend class DBusMenuAdaptor;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void watch(QMenu* menu);
    void scheduleLayoutUpdate();

    // The item with this id: the root menu (0) or an action; null when there is none.
    QAction* action(int id) const;
    bool exists(int id) const;
    QMenu* menuOf(int id) const;
    int idOf(QAction* action);
    QVariantMap properties(int id, const QStringList& names);

    QMenu& menu_;
    QString path_;
    DBusMenuAdaptor* adaptor_;
    QHash<QAction*, int> ids_;
    QHash<int, QPointer<QAction>> actions_;
    int lastId_ = 0;
    uint revision_ = 1;
    bool updateScheduled_ = false;
};

}  // namespace platform::linux_desktop
