/*
 * Publishes the program's tray entry on the session bus as an org.kde.StatusNotifierItem. The
 * constructor registers the D-Bus types, optionally exports a QMenu through DBusMenu, and
 * registers the object and a per-process service name. It then announces that name to the watcher
 * at once and again whenever a watcher service registers. StatusNotifierAdaptor answers the host's
 * property reads from the item's fields and turns Activate, SecondaryActivate and ContextMenu into
 * the item's clicked signal with the host's position. setIcon and setToolTip update those fields
 * and emit the adaptor's NewIcon or NewToolTip.
 */
#include "platform/linux/tray/status_notifier_item.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QList>
#include <QtEndian>

#include "platform/linux/tray/dbus_menu.h"

namespace platform::linux_desktop {

// Marshalled as one structure of two ints and a byte array, signature (iiay); the extraction
// operator below reads the same fields in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const IconPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, IconPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");

// Sent as one structure: icon name, pixmaps, title and text, in that order; only the title is
// filled in here.
struct ToolTip {
    QString iconName;
    IconPixmaps icon;
    QString title;
    QString text;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.icon << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.icon >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

IconPixmaps pixmapsOf(const QIcon& icon) {
    IconPixmaps pixmaps;
    // One picture for each of six common sizes; a size the icon yields no picture for is skipped,
    // so the list may be shorter or empty.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        const QImage image =
            icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        IconPixmap pixmap{image.width(), image.height(),
                          QByteArray(image.sizeInBytes(), Qt::Uninitialized)};
        // ARGB32 pixels are host-order 32-bit words; swapping each to big endian gives network
        // byte order. The count is in pixels, not bytes: a 22 by 22 image is 484 words, 1936
        // bytes.
        qToBigEndian<quint32>(image.constBits(), qsizetype(image.width()) * image.height(),
                              pixmap.pixels.data());
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

}  // namespace

}  // namespace platform::linux_desktop

// At global scope, as the macro requires, so that the registrations in the constructor can name
// these types.
Q_DECLARE_METATYPE(platform::linux_desktop::IconPixmap)
Q_DECLARE_METATYPE(platform::linux_desktop::IconPixmaps)
Q_DECLARE_METATYPE(platform::linux_desktop::ToolTip)

namespace platform::linux_desktop {

// The org.kde.StatusNotifierItem interface of the item's object.
class StatusNotifierAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(IconPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ noName)
    Q_PROPERTY(IconPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ noName)
    Q_PROPERTY(IconPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(ToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    // The adaptor is a QObject child of the item and is deleted with it; adaptor_ is never deleted
    // by hand.
    explicit StatusNotifierAdaptor(StatusNotifierItem& item)
        : QDBusAbstractAdaptor(&item), item_(item) {}

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("tavelin"); }
    QString title() const { return QStringLiteral("Tavelin"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // A themed symbolic icon where the host's theme has it, the pixmaps otherwise.
    QString iconName() const { return item_.icon_.name(); }
    QString noName() const { return QString(); }
    IconPixmaps iconPixmap() const { return item_.pixmaps_; }
    IconPixmaps noPixmaps() const { return {}; }
    ToolTip toolTip() const { return {QString(), {}, item_.toolTip_, QString()}; }
    bool itemIsMenu() const { return false; }
    // Without an exported menu a fixed placeholder path is returned instead of a DBusMenu's path.
    QDBusObjectPath menu() const {
        return QDBusObjectPath(item_.menu_ ? item_.menu_->path() : QStringLiteral("/NO_DBUSMENU"));
    }

public slots:
    // Every kind of click lands on one signal with the screen position the host sent; scrolling is
    // accepted and ignored.
    void Activate(int x, int y) { emit item_.clicked(QPoint(x, y)); }
    void SecondaryActivate(int x, int y) { emit item_.clicked(QPoint(x, y)); }
    void ContextMenu(int x, int y) { emit item_.clicked(QPoint(x, y)); }
    void Scroll(int, const QString&) {}

signals:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem& item_;
};

// The service name carries the process id, so two running copies register different names.
StatusNotifierItem::StatusNotifierItem(QMenu* exportedMenu)
    : service_(QStringLiteral("org.kde.StatusNotifierItem-%1-1")
                   .arg(QCoreApplication::applicationPid())),
      adaptor_(new StatusNotifierAdaptor(*this)) {
    // Registered before the object is exported, so the first property read of these types can be
    // marshalled.
    qDBusRegisterMetaType<IconPixmap>();
    qDBusRegisterMetaType<IconPixmaps>();
    qDBusRegisterMetaType<ToolTip>();
    auto bus = QDBusConnection::sessionBus();
    // Made before the object is registered, so the Menu property names its path from the first
    // read.
    if (exportedMenu)
        menu_ = std::make_unique<DBusMenu>(*exportedMenu, QStringLiteral("/MenuBar"));
    bus.registerObject(itemPath, this, QDBusConnection::ExportAdaptors);
    bus.registerService(service_);
    // A child of the item; each time a watcher service registers on the bus, the item registers
    // with it again.
    auto* watcher = new QDBusServiceWatcher(watcherService, bus,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this,
            &StatusNotifierItem::registerWithWatcher);
    // The first announcement goes out at once, for a watcher that is already running.
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem() {
    // Undoes both registrations from the constructor; the adaptor and service watcher go with the
    // item's QObject children.
    auto bus = QDBusConnection::sessionBus();
    bus.unregisterService(service_);
    bus.unregisterObject(itemPath);
}

void StatusNotifierItem::registerWithWatcher() {
    auto call = QDBusMessage::createMethodCall(
        watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService,
        QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    // Sent without waiting and its reply ignored; a failed registration is retried only when a
    // watcher service appears.
    QDBusConnection::sessionBus().asyncCall(call);
}

void StatusNotifierItem::setIcon(const QIcon& icon) {
    icon_ = icon;
    pixmaps_ = pixmapsOf(icon_);
    // Emitted after the name and pixmaps are both updated, so a host reading on the signal sees
    // them together.
    emit adaptor_->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& text) {
    toolTip_ = text;
    emit adaptor_->NewToolTip();
}

}  // namespace platform::linux_desktop

#include "status_notifier_item.moc"
