#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "platform/desktop.h"

namespace platform::linux_desktop {

// Qt widgets showing a view tree: labels for text fields, sliders for sliders, plain widgets for
// the rest, framed as the views are (the platform's origin is at a view's lower left, Qt's at
// its upper left). Moving a slider widget is the user's move of the model slider.
class ViewWidgets {
public:
    explicit ViewWidgets(std::shared_ptr<View> root);
    ~ViewWidgets();
    ViewWidgets(const ViewWidgets&) = delete;
    ViewWidgets& operator=(const ViewWidgets&) = delete;

    // Owned by the caller from here on (a widget action, for one).
    QWidget* takeWidget();

private:
    QWidget* build(const std::shared_ptr<View>& view, QWidget* parent, double parentHeight);
    // A slider moved in the model (by any code) shows its new position.
    void refreshSliders();

    std::shared_ptr<View> root_;
    QWidget* widget_ = nullptr;
    std::vector<std::function<void()>> refreshers_;
};

}  // namespace platform::linux_desktop
