#pragma once

#include <QMenu>
#include <memory>

#include "platform/desktop.h"

namespace platform::linux_desktop {

// A view holding a label and a slider, shown as a submenu titled with the label whose items
// are slider positions; choosing one is the user's move of the slider. For menus that cannot
// carry widgets.
class SliderSteps {
public:
    // Null when the view has no slider.
    static std::unique_ptr<SliderSteps> make(std::shared_ptr<View> view);
    ~SliderSteps();
    SliderSteps(const SliderSteps&) = delete;
    SliderSteps& operator=(const SliderSteps&) = delete;

    QMenu* menu() const { return menu_.get(); }

private:
    SliderSteps(std::shared_ptr<View> view, std::shared_ptr<Slider> slider);
    // The position nearest the slider's value carries the check mark.
    void markCurrent();

    std::shared_ptr<View> view_;
    std::shared_ptr<Slider> slider_;
    // Deleting the submenu takes its entry out of the menu that holds it.
    std::unique_ptr<QMenu> menu_;
};

}  // namespace platform::linux_desktop
