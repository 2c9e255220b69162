/*
 * Builds the controller's menu-bar item: an icon button and a menu holding a toggle entry, an
 * opacity slider row and a quit entry, whose actions call back into the captured controller.
 */
#include "app/app_delegate.h"
#include "menubar/status_icon.h"
#include "platform/desktop.h"

void AppDelegate::setUpStatusItem() {
    statusItem = platform::StatusBar::systemStatusBar().statusItemWithLength(
        platform::statusItemVariableLength);
    // With no button the item is kept, but it gets no icon and no menu.
    if (!statusItem->button())
        return;
    statusButton = statusItem->button();

    statusButton->setImage(loadStatusIcon(statusIconPath(platform::processArguments())));

    auto menu = std::make_shared<platform::Menu>();
    // Off, so the toggle stays disabled as set below rather than being enabled by the menu.
    menu->setAutoenablesItems(false);

    toggleMenuItem = platform::MenuItem::initWithTitle(
        "Tavel: OFF", [this](platform::MenuItem& sender) { toggleAction(sender); }, "");
    toggleMenuItem->setEnabled(false);
    menu->addItem(toggleMenuItem);
    menu->addItem(platform::MenuItem::separatorItem());

    // The label spans x 12 to 66 and the slider 72 to 212, which leaves 12 points on each side of
    // the 224-point row.
    auto row = std::make_shared<platform::View>(platform::Rect{0, 0, 224, 26});
    auto label = platform::TextField::labelWithString("Opacity");
    label->setFrame({12, 5, 54, 16});
    row->addSubview(label);
    auto slider = platform::Slider::sliderWithValue(
        double(overlayPct), 3, 60, [this](platform::Slider& sender) { opacityChanged(sender); });
    slider->setFrame({72, 5, 140, 16});
    row->addSubview(slider);
    auto opacityItem = std::make_shared<platform::MenuItem>();
    opacityItem->setView(row);
    menu->addItem(opacityItem);
    menu->addItem(platform::MenuItem::separatorItem());

    menu->addItem(platform::MenuItem::initWithTitle(
        "Quit Tavelin",
        [](platform::MenuItem&) { platform::Application::sharedApplication().terminate(); }, "q"));

    statusItem->setMenu(menu);
}
