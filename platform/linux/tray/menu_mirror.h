#pragma once

#include <QMenu>
#include <memory>
#include <vector>

#include "platform/desktop.h"
#include "platform/linux/tray/slider_steps.h"
#include "platform/linux/tray/view_widgets.h"

namespace platform::linux_desktop {

// Shows a platform menu in a QMenu and sends the user's choices back to its items.
class MenuMirror {
public:
    // `customWidgets` is false for tray hosts that cannot show widgets inside menus: a view
    // carrying a slider then becomes a submenu of positions to choose from.
    MenuMirror(QMenu& menu, bool customWidgets);
    ~MenuMirror();
    MenuMirror(const MenuMirror&) = delete;
    MenuMirror& operator=(const MenuMirror&) = delete;

    // Brings the QMenu in line with the model: titles and enabled states in place, the whole
    // menu again when items came or went.
    void show(const std::shared_ptr<Menu>& menu);

private:
    struct Row {
        std::shared_ptr<MenuItem> item;
        std::shared_ptr<View> view;
        QAction* action = nullptr;
        std::unique_ptr<ViewWidgets> widgets;
        std::unique_ptr<SliderSteps> steps;
    };

    void rebuild();
    void addRow(const std::shared_ptr<MenuItem>& item);
    QAction* addViewRow(const std::shared_ptr<View>& view, Row& row);
    bool sameItems() const;

    QMenu& qmenu_;
    bool customWidgets_;
    std::shared_ptr<Menu> model_;
    std::vector<Row> rows_;
    QMetaObject::Connection aboutToShow_;
};

}  // namespace platform::linux_desktop
