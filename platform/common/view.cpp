/*
 * Views pass changes upward: each subview's change handler and the backing layer's tree-changed
 * handler call the view's own changed(), so a change anywhere below reaches whoever watches the
 * top. Only size changes lead to layout. Sliders clamp values into their range before their action
 * runs.
 */
#include <algorithm>

#include "platform/desktop.h"

namespace platform {

View::View(Rect frame) : frame_(frame) {}

View::~View() {
    // The layer's handler captures this view; clearing it keeps a layer that is still shared
    // elsewhere from calling into a destroyed view.
    if (layer_)
        layer_->setTreeChangedHandler(nullptr);
}

void View::setFrame(Rect frame) {
    // A move alone skips layout: going from (0,0,100,50) to (10,10,100,50) keeps the size and only
    // reports the change.
    const bool resized = frame.width != frame_.width || frame.height != frame_.height;
    frame_ = frame;
    if (resized)
        layout();
    changed();
}

void View::addSubview(std::shared_ptr<View> view) {
    subviewChanges_.push_back(view->addChangeHandler([this] { changed(); }));
    subviews_.push_back(std::move(view));
    changed();
}

void View::setWantsLayer(bool wants) {
    if (wants && !layer_) {
        layer_ = std::make_shared<Layer>();
        layer_->setTreeChangedHandler([this] { changed(); });
    } else if (!wants && layer_) {
        // Cleared before the layer is dropped, for the same reason as in the destructor.
        layer_->setTreeChangedHandler(nullptr);
        layer_.reset();
    }
    changed();
}

std::shared_ptr<TextField> TextField::labelWithString(std::string text) {
    return std::make_shared<TextField>(std::move(text), false);
}

TextField::TextField(std::string text, bool editable)
    : View(Rect{}), text_(std::move(text)), editable_(editable) {}

std::shared_ptr<Slider> Slider::sliderWithValue(double value, double minValue, double maxValue,
                                                Action action) {
    return std::make_shared<Slider>(value, minValue, maxValue, std::move(action));
}

// A value outside the range is stored clamped: 150 with range 0 to 100 becomes 100.
Slider::Slider(double value, double minValue, double maxValue, Action action)
    : View(Rect{}),
      value_(std::clamp(value, minValue, maxValue)),
      min_(minValue),
      max_(maxValue),
      action_(std::move(action)) {}

void Slider::userMoved(double value) {
    // The action runs after observers are told of the change, and sees the clamped value.
    value_ = std::clamp(value, min_, max_);
    changed();
    if (action_)
        action_(*this);
}

}  // namespace platform
