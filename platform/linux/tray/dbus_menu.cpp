/*
 * Exports a QMenu on the session bus as com.canonical.dbusmenu. DBusMenu puts event filters on the
 * menu and on each submenu it finds. Every added, changed or removed action sets one pending
 * LayoutUpdated signal with a raised revision, sent on the next turn of the event loop. Items get
 * integer ids only when a layout walk first reaches them; the root menu is 0. DBusMenuAdaptor
 * answers the host's calls by reading the menu as it is now, through DBusMenu's private lookups.
 * It triggers actions on "clicked" events.
 */
#include "platform/linux/tray/dbus_menu.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QList>
#include <QMenu>
#include <QStringList>
#include <QTimer>

// The types of the interface, outside any anonymous namespace: the bus finds the type of an
// output argument by the name the method's signature spells.
namespace platform::linux_desktop {

// An item with its properties and, as far as asked, its children: (ia{sv}av).
struct MenuLayoutItem {
    // 0 names the root menu; actions get ids from 1 up.
    int id = 0;
    QVariantMap properties;
    QList<MenuLayoutItem> children;
};

// (ia{sv})
struct ItemProperties {
    int id = 0;
    QVariantMap properties;
};

// (isvu)
struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

}  // namespace platform::linux_desktop

// These declarations let QVariant hold the structs, which the av array of children and
// qDBusRegisterMetaType need.
Q_DECLARE_METATYPE(platform::linux_desktop::MenuLayoutItem)
Q_DECLARE_METATYPE(platform::linux_desktop::ItemProperties)
Q_DECLARE_METATYPE(platform::linux_desktop::MenuEvent)

namespace platform::linux_desktop {

QDBusArgument& operator<<(QDBusArgument& argument, const MenuLayoutItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    // Each child is wrapped in a variant holding a MenuLayoutItem, so writing it calls this
    // operator again, one level deeper.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const auto& child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuLayoutItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    // Cleared first, so reading into an item that already has children does not append to them.
    item.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // qdbus_cast unpacks the variant through the operator above, so the whole subtree is read
        // recursively.
        item.children.append(qdbus_cast<MenuLayoutItem>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

namespace {

// The host shows an underscore before the access key and a doubled one as itself; Qt marks the
// key with an ampersand.
QString labelOf(const QString& text) {
    // For example "&Open" becomes "_Open", "A_B" becomes "A__B", "R&&D" becomes "R&D", and a lone
    // trailing "&" becomes "_".
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('_')) {
            label += QStringLiteral("__");
        } else if (c == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                label += text[++i];
            else
                label += QLatin1Char('_');
        } else {
            label += c;
        }
    }
    return label;
}

}  // namespace

// The com.canonical.dbusmenu interface of the menu's object.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    // The adaptor's parent is the DBusMenu, so it is deleted with it, and registerObject with
    // ExportAdaptors exports it.
    explicit DBusMenuAdaptor(DBusMenu& menu) : QDBusAbstractAdaptor(&menu), menu_(menu) {}

    uint version() const { return 3; }
    QString textDirection() const {
        return menu_.menu_.isRightToLeft() ? QStringLiteral("rtl") : QStringLiteral("ltr");
    }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    // The revision lets the host match this layout against LayoutUpdated signals. A negative depth
    // never reaches 0 in layoutOf, so it walks the whole tree.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   platform::linux_desktop::MenuLayoutItem& layout) {
        if (!menu_.exists(parentId)) {
            // The error reply is sent in place of the normal reply, so the 0 returned below does
            // not reach the host.
            unknownId(parentId);
            return 0;
        }
        layout = layoutOf(parentId, recursionDepth, propertyNames);
        return menu_.revision_;
    }

    QList<ItemProperties> GetGroupProperties(const QList<int>& ids,
                                             const QStringList& propertyNames) {
        QList<ItemProperties> found;
        // Unknown ids are left out of the answer, with no error.
        for (const int id : ids) {
            if (menu_.exists(id))
                found.append({id, menu_.properties(id, propertyNames)});
        }
        return found;
    }

    QDBusVariant GetProperty(int id, const QString& name) {
        if (!menu_.exists(id)) {
            unknownId(id);
            return {};
        }
        // Properties at their default are left out of layouts, but asked for by name they have
        // a value.
        static const QVariantMap defaults{
            {QStringLiteral("type"), QStringLiteral("standard")},
            {QStringLiteral("label"), QString()},
            {QStringLiteral("enabled"), true},
            {QStringLiteral("visible"), true},
            {QStringLiteral("icon-name"), QString()},
            {QStringLiteral("toggle-type"), QString()},
            {QStringLiteral("toggle-state"), -1},
            {QStringLiteral("children-display"), QString()},
            {QStringLiteral("disposition"), QStringLiteral("normal")},
        };
        // properties leaves out values at their default, so the defaults table fills them in. For
        // example, "enabled" on an enabled action gives true. A name found in neither map gives an
        // invalid value.
        const QVariant value = menu_.properties(id, {name}).value(name, defaults.value(name));
        if (!value.isValid()) {
            menu_.sendErrorReply(QDBusError::InvalidArgs,
                                 QStringLiteral("Menu items have no property %1").arg(name));
            return {};
        }
        return QDBusVariant(value);
    }

    // The event data and timestamp are not used.
    void Event(int id, const QString& eventId, const QDBusVariant&, uint) {
        if (!menu_.exists(id)) {
            unknownId(id);
            return;
        }
        handle(id, eventId);
    }

    QList<int> EventGroup(const QList<MenuEvent>& events) {
        QList<int> unknown;
        // Unlike Event, unknown ids are returned to the caller, not sent as an error reply.
        for (const auto& event : events) {
            if (menu_.exists(event.id))
                handle(event.id, event.eventId);
            else
                unknown.append(event.id);
        }
        return unknown;
    }

    bool AboutToShow(int id) {
        if (!menu_.exists(id)) {
            unknownId(id);
            return false;
        }
        return aboutToShow(id);
    }

    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
        QList<int> updatesNeeded;
        for (const int id : ids) {
            // Unknown ids are collected in the output argument idErrors and are not treated as a
            // failure of the whole call.
            if (!menu_.exists(id))
                idErrors.append(id);
            else if (aboutToShow(id))
                updatesNeeded.append(id);
        }
        return updatesNeeded;
    }

signals:
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // Walking a menu gives ids to its actions through idOf. With depth 1 from the root, each
    // direct item is listed with no children.
    MenuLayoutItem layoutOf(int id, int depth, const QStringList& names) {
        MenuLayoutItem item{id, menu_.properties(id, names), {}};
        QMenu* menu = menu_.menuOf(id);
        // The depth test comes first, so depth 0 returns the item's properties but none of its
        // children, even for a submenu.
        if (depth == 0 || !menu)
            return item;
        for (QAction* action : menu->actions())
            item.children.append(layoutOf(menu_.idOf(action), depth - 1, names));
        return item;
    }

    void handle(int id, const QString& eventId) {
        if (eventId == QLatin1String("clicked")) {
            // A disabled action is not triggered, even when the host sends "clicked" for it.
            if (QAction* action = menu_.action(id); action && action->isEnabled())
                action->trigger();
        } else if (eventId == QLatin1String("opened")) {
            // Event ids other than "clicked" and "opened" are ignored.
            aboutToShow(id);
        }
    }

    // The menu brings itself up to date as it would before Qt showed it; true when that changed
    // what the host shows.
    bool aboutToShow(int id) {
        // Slots connected to aboutToShow run now, and any action they change passes the event
        // filter at once, which sets updateScheduled_ before it is read.
        if (QMenu* menu = menu_.menuOf(id))
            emit menu->aboutToShow();
        // This is also true when an update was already pending from an earlier change.
        return menu_.updateScheduled_;
    }

    void unknownId(int id) {
        menu_.sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No menu item %1").arg(id));
    }

    DBusMenu& menu_;
};

DBusMenu::DBusMenu(QMenu& menu, QString path)
    : menu_(menu), path_(std::move(path)), adaptor_(new DBusMenuAdaptor(*this)) {
    // The types are registered before the object is exported, so the bus can marshal its methods'
    // arguments from the first call.
    qDBusRegisterMetaType<MenuLayoutItem>();
    qDBusRegisterMetaType<ItemProperties>();
    qDBusRegisterMetaType<QList<ItemProperties>>();
    qDBusRegisterMetaType<MenuEvent>();
    qDBusRegisterMetaType<QList<MenuEvent>>();
    // The tree is watched before export, so changes made right after the constructor still
    // schedule an update.
    watch(&menu_);
    QDBusConnection::sessionBus().registerObject(path_, this, QDBusConnection::ExportAdaptors);
}

DBusMenu::~DBusMenu() {
    // The path is freed on the bus when this object goes, so no calls reach it afterwards.
    QDBusConnection::sessionBus().unregisterObject(path_);
}

bool DBusMenu::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ActionAdded:
        case QEvent::ActionChanged:
            // A submenu may be given to an action after it was added.
            if (QMenu* submenu = static_cast<QActionEvent*>(event)->action()->menu())
                watch(submenu);
            scheduleLayoutUpdate();
            break;
        case QEvent::ActionRemoved:
            scheduleLayoutUpdate();
            break;
        default:
            break;
    }
    // QObject::eventFilter returns false, so the menu still gets every event; the filter only
    // watches.
    return QObject::eventFilter(watched, event);
}

void DBusMenu::watch(QMenu* menu) {
    // Each submenu found in the tree gets the same filter, so changes at any depth reach
    // scheduleLayoutUpdate.
    menu->installEventFilter(this);
    for (QAction* action : menu->actions()) {
        if (QMenu* submenu = action->menu())
            watch(submenu);
    }
}

// One update for any number of changes: the host reads the layout again once, whatever changed.
void DBusMenu::scheduleLayoutUpdate() {
    // While an update is pending, further changes only join it.
    if (updateScheduled_)
        return;
    updateScheduled_ = true;
    // With this object as context, the timer does not fire once the object is destroyed.
    QTimer::singleShot(0, this, [this] {
        updateScheduled_ = false;
        // Starting from 1, the first update carries revision 2. Parent 0 has the host read the
        // layout again from the root.
        emit adaptor_->LayoutUpdated(++revision_, 0);
    });
}

QAction* DBusMenu::action(int id) const {
    // QPointer turns null once its action is destroyed, so a stale id gives null.
    return actions_.value(id);
}

bool DBusMenu::exists(int id) const {
    // The root, 0, exists even though it has no action.
    return id == 0 || action(id);
}

QMenu* DBusMenu::menuOf(int id) const {
    // The root's menu is the exported QMenu itself; any other id gives its action's submenu, or
    // null.
    if (id == 0)
        return &menu_;
    QAction* item = action(id);
    return item ? item->menu() : nullptr;
}

int DBusMenu::idOf(QAction* action) {
    if (const auto known = ids_.constFind(action); known != ids_.constEnd())
        return *known;
    // Ids count up from 1 and are never reused, so a stale id held by the host cannot name a newer
    // action.
    const int id = ++lastId_;
    ids_.insert(action, id);
    actions_.insert(id, action);
    // When the action is destroyed, both maps forget it, and its id becomes unknown.
    connect(action, &QObject::destroyed, this, [this, action, id] {
        ids_.remove(action);
        actions_.remove(id);
    });
    return id;
}

QVariantMap DBusMenu::properties(int id, const QStringList& names) {
    QVariantMap all;
    if (QAction* item = action(id)) {
        // A separator gets a type and no label; other actions get their text as a dbusmenu label.
        if (item->isSeparator())
            all.insert(QStringLiteral("type"), QStringLiteral("separator"));
        else
            all.insert(QStringLiteral("label"), labelOf(item->text()));
        if (!item->isEnabled())
            all.insert(QStringLiteral("enabled"), false);
        if (!item->isVisible())
            all.insert(QStringLiteral("visible"), false);
        if (item->isCheckable()) {
            // A checkable action in an exclusive group is shown as a radio item; any other
            // checkable action is shown as a checkmark.
            const bool radio = item->actionGroup() && item->actionGroup()->isExclusive();
            all.insert(QStringLiteral("toggle-type"),
                       radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
            all.insert(QStringLiteral("toggle-state"), item->isChecked() ? 1 : 0);
        }
    }
    // The root has no action, so for id 0 this can be its only property.
    if (menuOf(id))
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    // An empty list of names means every property is returned.
    if (names.isEmpty())
        return all;
    QVariantMap asked;
    for (const auto& name : names) {
        // Asked names that have no value here are left out and are not reported as errors.
        if (all.contains(name))
            asked.insert(name, all.value(name));
    }
    return asked;
}

}  // namespace platform::linux_desktop

#include "dbus_menu.moc"
