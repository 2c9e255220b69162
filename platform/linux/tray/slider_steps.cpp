/*
 * Turns a view holding a slider into a submenu of fixed percentage positions. percentSteps picks
 * the values, and make finds the slider, plus a text field for the title, anywhere in the view's
 * tree. The constructor then adds one checkable action per value, all in one exclusive group.
 * Choosing an action passes its value to the slider's userMoved. Each change of the view runs
 * showValue, which checks the matching action or slots between_ in before the first larger step.
 */
#include "platform/linux/tray/slider_steps.h"

#include <QActionGroup>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

namespace platform::linux_desktop {

namespace {

// Depth first, preorder: the view itself is tried before its subviews, and the first match in
// subview order wins.
template <typename T>
std::shared_ptr<T> findFirst(const std::shared_ptr<View>& view) {
    if (auto found = std::dynamic_pointer_cast<T>(view))
        return found;
    for (const auto& subview : view->subviews()) {
        if (auto found = findFirst<T>(subview))
            return found;
    }
    return nullptr;
}

QString percentLabel(int value) {
    return QString::number(value) + QStringLiteral(" %");
}

}  // namespace

// For 0 to 100 the set gathers 0, 100, then 3, 6, 9, 12, then 20 up to 90, giving 0, 3, 6, 9, 12,
// 20, …, 90, 100; for 5 to 15 the filter leaves 5, 6, 9, 12, 15. A single value when low equals
// high.
std::vector<int> percentSteps(int low, int high) {
    if (high < low)
        return {};
    // A faint overlay changes visibly with every few percent; a strong one only with tens.
    constexpr int fineStep = 3;
    constexpr int fineUpTo = 12;
    constexpr int coarseStep = 10;
    std::set<int> values{low, high};
    for (int value = fineStep; value <= fineUpTo; value += fineStep)
        values.insert(value);
    // Tens start at 20, so 10 is never offered; high itself comes from the set's seed, not from
    // this loop.
    for (int value = 2 * coarseStep; value < high; value += coarseStep)
        values.insert(value);
    std::vector<int> steps;
    std::copy_if(values.begin(), values.end(), std::back_inserter(steps),
                 [low, high](int value) { return value >= low && value <= high; });
    return steps;
}

std::unique_ptr<SliderSteps> SliderSteps::make(std::shared_ptr<View> view) {
    auto slider = findFirst<Slider>(view);
    if (!slider)
        return nullptr;
    return std::unique_ptr<SliderSteps>(new SliderSteps(std::move(view), slider));
}

SliderSteps::SliderSteps(std::shared_ptr<View> view, std::shared_ptr<Slider> slider)
    : view_(std::move(view)), slider_(std::move(slider)), menu_(std::make_unique<QMenu>()) {
    const auto label = findFirst<TextField>(view_);
    menu_->setTitle(label ? QString::fromStdString(label->stringValue()) : QString());
    auto* group = new QActionGroup(menu_.get());
    const auto add = [this, group](int value) {
        auto* action = new QAction(percentLabel(value), menu_.get());
        action->setCheckable(true);
        action->setData(value);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered,
                         [this, action] { slider_->userMoved(action->data().toInt()); });
        return action;
    };
    // Rounding inward keeps every offered value inside the slider's range: for 0.5 to 99.5 the
    // steps run from 1 to 99.
    for (const int value :
         percentSteps(int(std::ceil(slider_->minValue())), int(std::floor(slider_->maxValue())))) {
        menu_->addAction(add(value));
    }
    // Made and grouped like the steps but not added to the menu; showValue inserts it only when
    // needed.
    between_ = add(0);
    showValue();
    viewChanges_ = view_->addChangeHandler([this] { showValue(); });
}

void SliderSteps::showValue() {
    const int current = slider_->intValue();
    // Items are moved, never deleted here: the one chosen may be the sender of this change.
    menu_->removeAction(between_);
    QAction* marked = nullptr;
    QAction* next = nullptr;
    // With between_ out, the scan sees only the steps in ascending order, so next is the smallest
    // step above the value.
    for (auto* action : menu_->actions()) {
        const int value = action->data().toInt();
        if (value == current)
            marked = action;
        if (value > current && !next)
            next = action;
    }
    if (!marked) {
        between_->setText(percentLabel(current));
        between_->setData(current);
        // For steps 0, 3, 6, 9 and a value of 7, "7 %" goes between 6 and 9; a null next, for a
        // value above every step, appends it at the end.
        menu_->insertAction(next, between_);
        marked = between_;
    }
    marked->setChecked(true);
}

}  // namespace platform::linux_desktop
