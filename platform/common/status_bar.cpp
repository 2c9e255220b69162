/*
 * Status bar parts pass changes upward: a button's new image and a menu's changes reach the owning
 * status item, which reports them through its own changed().
 */
#include "platform/backend.h"
#include "platform/desktop.h"

namespace platform {

void StatusBarButton::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    changed();
}

StatusItem::StatusItem(double length, bool hasButton) : length_(length) {
    if (hasButton) {
        button_ = std::make_shared<StatusBarButton>();
        buttonChanges_ = button_->addChangeHandler([this] { changed(); });
    }
}

void StatusItem::setMenu(std::shared_ptr<Menu> menu) {
    // The old menu's subscription is dropped before the swap, so the previous menu no longer
    // reaches this item.
    menuChanges_.reset();
    menu_ = std::move(menu);
    if (menu_)
        menuChanges_ = menu_->addChangeHandler([this] { changed(); });
    changed();
}

StatusBar& StatusBar::systemStatusBar() {
    static StatusBar bar;
    return bar;
}

std::shared_ptr<StatusItem> StatusBar::statusItemWithLength(double length) {
    // The backend makes the item, so its kind depends on the platform in use.
    return backend::desktop().makeStatusItem(length);
}

}  // namespace platform
