#include "platform/linux/tray/status_item_mirror.h"

#include <QCursor>
#include <QTimer>

#include "platform/linux/qt_application.h"
#include "platform/linux/tray/status_notifier_host.h"
#include "platform/linux/tray/tray_icon_image.h"
#include "platform/linux/tray/tray_notice.h"

namespace platform::linux_desktop {

namespace {

bool ownNotifier(TrayEntry entry) {
    return entry == TrayEntry::atClicks && statusNotifierHostPresent();
}

}  // namespace

StatusItemMirror::StatusItemMirror(StatusItem& item, TrayEntry entry)
    : item_(item),
      // Qt's D-Bus entry exports the menu to the host, which shows no widgets; ours is our menu.
      menuMirror_(menu_, ownNotifier(entry) || !statusNotifierHostPresent()) {
    if (ownNotifier(entry)) {
        notifier_ = std::make_unique<StatusNotifierItem>();
        notifier_->setToolTip(QStringLiteral("Tavelin"));
        QObject::connect(notifier_.get(), &StatusNotifierItem::clicked, [this](QPoint at) {
            if (!menu_.isEmpty() && !menu_.isVisible())
                menu_.popup(at);
        });
    } else {
        icon_ = std::make_unique<QSystemTrayIcon>();
        icon_->setToolTip(QStringLiteral("Tavelin"));
        icon_->setContextMenu(&menu_);
        // The right button opens the context menu by itself; the others are ours to handle. Two
        // quick clicks count as a double click, and must open the menu all the same.
        QObject::connect(
            icon_.get(), &QSystemTrayIcon::activated,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason != QSystemTrayIcon::Context && !menu_.isEmpty() && !menu_.isVisible()) {
                    menu_.popup(QCursor::pos());
                }
            });
    }
    item_.setChangeHandler([this] { scheduleSync(); });
    sync();
    if (icon_) {
        icon_->show();
        setNoticeTrayIcon(icon_.get());
    }
}

StatusItemMirror::~StatusItemMirror() {
    if (icon_)
        setNoticeTrayIcon(nullptr);
    item_.setChangeHandler(nullptr);
    if (image_)
        image_->setChangeHandler(nullptr);
}

void StatusItemMirror::scheduleSync() {
    if (syncScheduled_)
        return;
    syncScheduled_ = true;
    QTimer::singleShot(0, &menu_, [this] {
        syncScheduled_ = false;
        sync();
    });
}

void StatusItemMirror::sync() {
    const auto& button = item_.button();
    auto image = button ? button->image() : nullptr;
    if (image != image_)
        watchImage(image);
    const QColor foreground = panelForeground();
    if (iconStale_ || foreground != iconForeground_) {
        const QIcon icon = trayIcon(image_, foreground);
        if (icon_)
            icon_->setIcon(icon);
        else
            notifier_->setIcon(icon);
        iconForeground_ = foreground;
        iconStale_ = false;
    }
    menuMirror_.show(item_.menu());
}

void StatusItemMirror::watchImage(const std::shared_ptr<Image>& image) {
    if (image_)
        image_->setChangeHandler(nullptr);
    image_ = image;
    iconStale_ = true;
    if (image_) {
        image_->setChangeHandler([this] {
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
        Holder(double length, TrayEntry entry)
            : item(length, ownNotifier(entry) || QSystemTrayIcon::isSystemTrayAvailable()),
              mirror(item.button() ? std::make_unique<StatusItemMirror>(item, entry) : nullptr) {}
        StatusItem item;
        std::unique_ptr<StatusItemMirror> mirror;
    };
    auto holder = std::make_shared<Holder>(length, entry);
    return std::shared_ptr<StatusItem>(holder, &holder->item);
}

}  // namespace

std::shared_ptr<StatusItem> makeStatusItem(double length) {
    return makeStatusItemShownAs(length, TrayEntry::qt);
}

std::shared_ptr<StatusItem> makeStatusItemOpeningAtClicks(double length) {
    return makeStatusItemShownAs(length, TrayEntry::atClicks);
}

}  // namespace platform::linux_desktop
