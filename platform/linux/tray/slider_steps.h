#pragma once

#include <QMenu>
#include <memory>
#include <vector>

#include "platform/desktop.h"

namespace platform::linux_desktop {

// The positions offered for a percentage slider from `low` to `high`: fine steps where a few
// percent make a plain difference, tens above, both ends always.
std::vector<int> percentSteps(int low, int high);

// A view holding a label and a percentage slider, shown as a submenu titled with the label whose
// items are slider positions; choosing one is the user's move of the slider. For menus that
// cannot carry widgets.
class SliderSteps {
public:
    // Null when the view has no slider.
    static std::unique_ptr<SliderSteps> make(std::shared_ptr<View> view);
    SliderSteps(const SliderSteps&) = delete;
    SliderSteps& operator=(const SliderSteps&) = delete;

    QMenu* menu() const { return menu_.get(); }

private:
    SliderSteps(std::shared_ptr<View> view, std::shared_ptr<Slider> slider);
    // The slider's value carries the check mark; a value between the steps (set with the slider
    // itself) gets an item of its own while it lasts.
    void showValue();

    std::shared_ptr<View> view_;
    Observable::Subscription viewChanges_;
    std::shared_ptr<Slider> slider_;
    // The item for a value between the steps; in the menu only while the slider has one.
    QAction* between_ = nullptr;
    // Deleting the submenu takes its entry out of the menu that holds it.
    std::unique_ptr<QMenu> menu_;
};

}  // namespace platform::linux_desktop
