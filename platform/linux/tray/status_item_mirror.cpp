/*
 * Keeps a tray icon in step with a StatusItem. The constructor subscribes to the item, the tray
 * host and the tray conditions, and every change goes through scheduleSync, which folds bursts
 * into one sync on the next event-loop pass. sync first makes the icon once a tray host is known:
 * a StatusNotifierItem on a D-Bus host, a QSystemTrayIcon otherwise. After that it redraws the
 * picture only when the image or panel colour changed, resets the tooltip and hands the item's
 * menu to the MenuMirror. The factory functions tie the mirror's life to the item's.
 */
#include "platform/linux/tray/status_item_mirror.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "platform/common/launch_timeline.h"
#include "platform/linux/application/qt_application.h"
#include "platform/linux/tray/tray_conditions.h"
#include "platform/linux/tray/tray_icon_image.h"
#include "platform/linux/tray/tray_notice.h"
#include "platform/linux/tray/ways_in.h"
#include "platform/linux/visibility/camera_unusable.h"
#include "platform/linux/visibility/overlay_visibility.h"

namespace platform::linux_desktop {

namespace {

// One headline is chosen, the first case that holds; the hot-key lines follow, one per condition
// set, joined with newlines.
QString toolTip(bool cameraDenied, const TrayConditions& conditions) {
    QStringList lines;
    if (cameraDenied) {
        lines << QStringLiteral("Tavelin: camera denied");
        // A camera that is allowed but cannot be used says why.
        const std::string unusable = cameraUnusableReason();
        if (!unusable.empty())
            lines << QString::fromStdString(unusable);
    } else if (overlayHidden() == OverlayHidden::noCompositor) {
        lines << QStringLiteral("Tavelin: the overlay waits for a compositing manager");
    } else if (cameraServiceMissing()) {
        lines << QString::fromUtf8(cameraServiceMissingMessage);
    } else {
        lines << QStringLiteral("Tavelin");
    }
    if (conditions.hotKeyTaken)
        lines << QString::fromUtf8(hotKeyTakenMessage);
    if (conditions.hotKeyNotGranted)
        lines << QString::fromUtf8(hotKeyNotGrantedMessage);
    if (conditions.hotKeyX11FocusOnly)
        lines << QString::fromUtf8(hotKeyX11FocusOnlyMessage);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

StatusItemMirror::StatusItemMirror(StatusItem& item, TrayEntry entry) : item_(item), entry_(entry) {
    itemChanges_ = item_.addChangeHandler([this] { scheduleSync(); });
    // The guard turns null when menu_, a member, is destroyed with the mirror, so a later host or
    // conditions change never reaches a dead this.
    const auto resync = [guard = QPointer<QMenu>(&menu_), this] {
        if (guard)
            scheduleSync();
    };
    onTrayHostChange(resync);
    onTrayConditionsChange(resync);
    noticeWaysInUnlessATrayAppears();
    // Makes the icon at once when a host already runs; otherwise sync returns early and a later
    // host change tries again.
    sync();
}

StatusItemMirror::~StatusItemMirror() {
    setNoticeTrayIcon(nullptr, TrayHostKind::none);
    itemChanges_.reset();
    imageChanges_.reset();
}

// Calls before the timer fires collapse into one sync; with menu_ as the timer's context, a
// pending sync is dropped if the mirror is destroyed first.
void StatusItemMirror::scheduleSync() {
    if (syncScheduled_)
        return;
    syncScheduled_ = true;
    QTimer::singleShot(0, &menu_, [this] {
        syncScheduled_ = false;
        sync();
    });
}

void StatusItemMirror::makeTrayIcon() {
    const TrayHostKind kind = trayHostKind();
    const auto popUp = [this](QPoint at) {
        // An empty menu is not shown, and a menu already open is not popped up a second time.
        if (!menu_.isEmpty() && !menu_.isVisible())
            menu_.popup(at);
    };
    if (kind == TrayHostKind::statusNotifier) {
        // A host that draws the menu itself shows no widgets in it.
        const bool exported = entry_ == TrayEntry::exportedMenu;
        // With exportedMenu the notifier gets the QMenu to export and the mirror shows no widgets;
        // atClicks exports nothing and keeps widgets.
        menuMirror_ = std::make_unique<MenuMirror>(menu_, !exported);
        notifier_ = std::make_unique<StatusNotifierItem>(exported ? &menu_ : nullptr);
        // A child of the application, where the program's own tools can find it.
        notifier_->setParent(QApplication::instance());
        QObject::connect(notifier_.get(), &StatusNotifierItem::clicked, popUp);
    } else {
        menuMirror_ = std::make_unique<MenuMirror>(menu_, true);
        // A child of the application, where the program's own tools can find it.
        icon_ = std::make_unique<QSystemTrayIcon>(QApplication::instance());
        icon_->setContextMenu(&menu_);
        // The right button opens the context menu by itself; the others are ours to handle. Two
        // quick clicks count as a double click, and must open the menu all the same.
        QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                         [popUp](QSystemTrayIcon::ActivationReason reason) {
                             if (reason != QSystemTrayIcon::Context)
                                 popUp(QCursor::pos());
                         });
    }
    // The new icon has never been drawn, so the sync below must set its picture whatever the
    // cached foreground.
    iconStale_ = true;
    sync();
    // Shown only after sync, so the icon appears with its picture and tooltip already set.
    if (icon_)
        icon_->show();
    markLaunchPhase(LaunchPhase::trayShown);
    setNoticeTrayIcon(icon_.get(), kind);
}

void StatusItemMirror::sync() {
    if (!icon_ && !notifier_) {
        if (trayHostKind() != TrayHostKind::none)
            makeTrayIcon();
        return;
    }
    const auto& button = item_.button();
    auto image = button ? button->image() : nullptr;
    // A different image, including a change to or from null, swaps the image subscription and
    // marks the icon stale.
    if (image != image_)
        watchImage(image);
    const auto foreground = trayForeground();
    // iconForeground_ starts empty, so the first comparison differs even when the icon is not
    // stale.
    if (iconStale_ || foreground != iconForeground_) {
        const QIcon icon = trayIcon(image_, foreground);
        if (icon_)
            icon_->setIcon(icon);
        else
            notifier_->setIcon(icon);
        iconForeground_ = foreground;
        iconStale_ = false;
    }
    const QString tip = toolTip(showsCameraDenied(image_), trayConditions());
    if (icon_)
        icon_->setToolTip(tip);
    else
        notifier_->setToolTip(tip);
    menuMirror_->show(item_.menu());
}

void StatusItemMirror::watchImage(const std::shared_ptr<Image>& image) {
    // The old subscription goes first so changes to the previous image stop marking the icon
    // stale.
    imageChanges_.reset();
    image_ = image;
    iconStale_ = true;
    if (image_) {
        imageChanges_ = image_->addChangeHandler([this] {
            iconStale_ = true;
            scheduleSync();
        });
    }
}

namespace {

std::shared_ptr<StatusItem> makeStatusItemShownAs(double length, TrayEntry entry) {
    application();
    // The mirror lives exactly as long as the item: both in one allocation, the mirror made
    // after the item and destroyed before it.
    struct Holder {
        Holder(double length, TrayEntry entry) : item(length, true), mirror(item, entry) {}
        StatusItem item;
        StatusItemMirror mirror;
    };
    auto holder = std::make_shared<Holder>(length, entry);
    // The aliasing pointer shares the holder's count: the item and its mirror are freed together
    // when the last reference to the item is dropped.
    return std::shared_ptr<StatusItem>(holder, &holder->item);
}

}  // namespace

std::shared_ptr<StatusItem> makeStatusItem(double length) {
    return makeStatusItemShownAs(length, TrayEntry::exportedMenu);
}

std::shared_ptr<StatusItem> makeStatusItemOpeningAtClicks(double length) {
    return makeStatusItemShownAs(length, TrayEntry::atClicks);
}

}  // namespace platform::linux_desktop
