#include "platform/linux/tray/slider_steps.h"

#include <QActionGroup>
#include <cmath>
#include <set>

namespace platform::linux_desktop {

namespace {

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

// Eight positions spread evenly over the range, and the one the slider starts at.
std::set<int> positions(const Slider& slider) {
    const int low = int(std::ceil(slider.minValue()));
    const int high = int(std::floor(slider.maxValue()));
    std::set<int> values{slider.intValue()};
    constexpr int count = 8;
    for (int i = 0; i < count; ++i)
        values.insert(low + int(std::lround(double(high - low) * i / (count - 1))));
    return values;
}

}  // namespace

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
    for (const int value : positions(*slider_)) {
        auto* action = menu_->addAction(QString::number(value));
        action->setCheckable(true);
        action->setData(value);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered,
                         [slider = slider_, value] { slider->userMoved(value); });
    }
    markCurrent();
    view_->setChangeHandler([this] { markCurrent(); });
}

SliderSteps::~SliderSteps() {
    view_->setChangeHandler(nullptr);
}

void SliderSteps::markCurrent() {
    QAction* nearest = nullptr;
    int distance = 0;
    for (auto* action : menu_->actions()) {
        const int d = std::abs(action->data().toInt() - slider_->intValue());
        if (!nearest || d < distance) {
            nearest = action;
            distance = d;
        }
    }
    if (nearest)
        nearest->setChecked(true);
}

}  // namespace platform::linux_desktop
