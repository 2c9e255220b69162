/*
 * Builds menu items and menus. The factories set fields directly without notifying anyone, while
 * the setters call changed(). A menu subscribes to each item it adds, so an edit to an item is
 * also reported as a change of the menu.
 */
#include "platform/desktop.h"

namespace platform {

std::shared_ptr<MenuItem> MenuItem::initWithTitle(std::string title, Action action,
                                                  std::string keyEquivalent) {
    auto item = std::make_shared<MenuItem>();
    item->title_ = std::move(title);
    item->action_ = std::move(action);
    item->keyEquivalent_ = std::move(keyEquivalent);
    return item;
}

// A separator starts disabled, so choose() does nothing for it.
std::shared_ptr<MenuItem> MenuItem::separatorItem() {
    auto item = std::make_shared<MenuItem>();
    item->separator_ = true;
    item->enabled_ = false;
    return item;
}

void MenuItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void MenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

void MenuItem::setView(std::shared_ptr<View> view) {
    view_ = std::move(view);
    changed();
}

// A disabled item or one without an action does nothing.
void MenuItem::choose() {
    if (enabled_ && action_)
        action_(*this);
}

void Menu::setAutoenablesItems(bool autoenables) {
    autoenables_ = autoenables;
    changed();
}

void Menu::addItem(std::shared_ptr<MenuItem> item) {
    // The subscription is stored in itemChanges_ next to the item, and its handler captures this
    // menu by pointer.
    itemChanges_.push_back(item->addChangeHandler([this] { changed(); }));
    items_.push_back(std::move(item));
    changed();
}

}  // namespace platform
