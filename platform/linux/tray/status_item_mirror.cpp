#include "platform/linux/tray/status_item_mirror.h"

#include <QCursor>
#include <QTimer>

#include "platform/linux/qt_application.h"
#include "platform/linux/tray/status_notifier_host.h"
#include "platform/linux/tray/tray_icon_image.h"
#include "platform/linux/tray/tray_notice.h"

namespace platform::linux_desktop {

StatusItemMirror::StatusItemMirror(StatusItem& item)
    : item_(item), menuMirror_(menu_, !statusNotifierHostPresent()) {
    icon_.setToolTip(QStringLiteral("Tavelin"));
    icon_.setIcon(trayIcon(nullptr, panelForeground()));
    icon_.setContextMenu(&menu_);
    // The right button opens the context menu by itself; the others are ours to handle. Two
    // quick clicks count as a double click, and must open the menu all the same.
    QObject::connect(
        &icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason != QSystemTrayIcon::Context && !menu_.isEmpty() && !menu_.isVisible()) {
                menu_.popup(QCursor::pos());
            }
        });
    item_.setChangeHandler([this] { scheduleSync(); });
    sync();
    icon_.show();
    setNoticeTrayIcon(&icon_);
}

StatusItemMirror::~StatusItemMirror() {
    setNoticeTrayIcon(nullptr);
    item_.setChangeHandler(nullptr);
    if (image_)
        image_->setChangeHandler(nullptr);
}

void StatusItemMirror::scheduleSync() {
    if (syncScheduled_)
        return;
    syncScheduled_ = true;
    QTimer::singleShot(0, &icon_, [this] {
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
        icon_.setIcon(trayIcon(image_, foreground));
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

std::shared_ptr<StatusItem> makeStatusItem(double length) {
    application();
    // The mirror lives exactly as long as the item: both in one allocation, the mirror made
    // after the item and destroyed before it.
    struct Holder {
        explicit Holder(double length)
            : item(length, QSystemTrayIcon::isSystemTrayAvailable()),
              mirror(item.button() ? std::make_unique<StatusItemMirror>(item) : nullptr) {}
        StatusItem item;
        std::unique_ptr<StatusItemMirror> mirror;
    };
    auto holder = std::make_shared<Holder>(length);
    return std::shared_ptr<StatusItem>(holder, &holder->item);
}

}  // namespace platform::linux_desktop
