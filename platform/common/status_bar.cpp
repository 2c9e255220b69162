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
        button_->setChangeHandler([this] { changed(); });
    }
}

StatusItem::~StatusItem() {
    if (button_)
        button_->setChangeHandler(nullptr);
    if (menu_)
        menu_->setChangeHandler(nullptr);
}

void StatusItem::setMenu(std::shared_ptr<Menu> menu) {
    if (menu_)
        menu_->setChangeHandler(nullptr);
    menu_ = std::move(menu);
    if (menu_)
        menu_->setChangeHandler([this] { changed(); });
    changed();
}

StatusBar& StatusBar::systemStatusBar() {
    static StatusBar bar;
    return bar;
}

std::shared_ptr<StatusItem> StatusBar::statusItemWithLength(double length) {
    return backend::desktop().makeStatusItem(length);
}

}  // namespace platform
