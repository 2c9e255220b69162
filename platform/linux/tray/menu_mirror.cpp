/*
 * Keeps a QMenu in step with a platform Menu model. show() rebuilds every action when the model
 * object, its item list or an item's view has changed. Otherwise it updates titles and enabled
 * states in place. Each Row ties a model item to its action, together with either view widgets or
 * a SliderSteps submenu. customWidgets decides whether views are embedded as widgets or replaced
 * by that submenu or a separator.
 */
#include "platform/linux/tray/menu_mirror.h"

#include <QKeySequence>
#include <QWidgetAction>

namespace platform::linux_desktop {

namespace {

// A key equivalent is the Command key plus the character; here that is Ctrl.
QKeySequence shortcutFor(const std::string& keyEquivalent) {
    if (keyEquivalent.empty())
        return {};
    // For example "q" gives Ctrl+Q; an empty key equivalent gives no shortcut.
    return QKeySequence(QStringLiteral("Ctrl+") + QString::fromStdString(keyEquivalent).toUpper());
}

}  // namespace

MenuMirror::MenuMirror(QMenu& menu, bool customWidgets)
    : qmenu_(menu), customWidgets_(customWidgets) {
    // Before each showing, every row with embedded widgets refits them to the current font.
    aboutToShow_ = QObject::connect(&qmenu_, &QMenu::aboutToShow, [this] {
        for (auto& row : rows_) {
            if (row.widgets)
                row.widgets->fitToFont();
        }
    });
}

MenuMirror::~MenuMirror() {
    // Disconnected first, so the slot, which uses this object's rows, can no longer run while they
    // are torn down.
    QObject::disconnect(aboutToShow_);
    // Actions hold widgets whose models we watch; let go of both before the models.
    qmenu_.clear();
}

void MenuMirror::show(const std::shared_ptr<Menu>& menu) {
    // Items are compared as pointers, so a new model or a reordered list leads to a rebuild.
    if (menu != model_ || !sameItems()) {
        model_ = menu;
        rebuild();
        return;
    }
    for (auto& row : rows_) {
        // A row's kind of action depends on its view, so a changed view cannot be updated in
        // place.
        if (row.item->view() != row.view) {
            rebuild();
            return;
        }
        // Only plain titled rows take a new text; separators and view rows keep theirs.
        if (!row.view && !row.item->isSeparatorItem())
            row.action->setText(QString::fromStdString(row.item->title()));
        row.action->setEnabled(row.item->isEnabled());
    }
}

bool MenuMirror::sameItems() const {
    if (!model_ || model_->items().size() != rows_.size())
        return false;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (model_->items()[i] != rows_[i].item)
            return false;
    }
    return true;
}

void MenuMirror::rebuild() {
    qmenu_.clear();
    rows_.clear();
    if (!model_)
        return;
    for (const auto& item : model_->items())
        addRow(item);
}

void MenuMirror::addRow(const std::shared_ptr<MenuItem>& item) {
    Row row;
    row.item = item;
    row.view = item->view();
    if (item->isSeparatorItem()) {
        row.action = qmenu_.addSeparator();
    } else if (row.view) {
        row.action = addViewRow(row.view, row);
    } else {
        row.action = qmenu_.addAction(QString::fromStdString(item->title()));
        row.action->setShortcut(shortcutFor(item->keyEquivalent()));
        // A weak pointer, so the action keeps no item alive; after the item is gone, triggering
        // does nothing.
        QObject::connect(row.action, &QAction::triggered, [weak = std::weak_ptr(item)] {
            if (auto chosen = weak.lock())
                chosen->choose();
        });
    }
    row.action->setEnabled(item->isEnabled());
    rows_.push_back(std::move(row));
}

QAction* MenuMirror::addViewRow(const std::shared_ptr<View>& view, Row& row) {
    if (!customWidgets_) {
        // When SliderSteps::make yields steps, their submenu stands in for the view.
        if ((row.steps = SliderSteps::make(view)))
            return qmenu_.addMenu(row.steps->menu());
        // Nothing in the view can be used without its widgets; keep its place in the menu.
        return qmenu_.addSeparator();
    }
    row.widgets = std::make_unique<ViewWidgets>(view);
    // The QWidgetAction is parented to the menu, so qmenu_.clear() deletes it with the widget it
    // holds.
    auto* action = new QWidgetAction(&qmenu_);
    action->setDefaultWidget(row.widgets->takeWidget());
    qmenu_.addAction(action);
    return action;
}

}  // namespace platform::linux_desktop
