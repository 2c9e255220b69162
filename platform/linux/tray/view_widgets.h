#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/desktop.h"

namespace platform::linux_desktop {

// Qt widgets showing a view tree: labels for text fields, sliders for sliders, plain widgets for
// the rest, framed as the views are (the platform's origin is at a view's lower left, Qt's at
// its upper left), all scaled alike where the font needs more room than a label's frame gives.
// Moving a slider widget is the user's move of the model slider.
class ViewWidgets {
public:
    explicit ViewWidgets(std::shared_ptr<View> root);
    ViewWidgets(const ViewWidgets&) = delete;
    ViewWidgets& operator=(const ViewWidgets&) = delete;

    // Owned by the caller from here on (a widget action, for one).
    QWidget* takeWidget();

private:
    QWidget* build(const std::shared_ptr<View>& view, QWidget* parent, double parentHeight);
    // A slider moved in the model (by any code) shows its new position.
    void refreshSliders();

    struct Placement {
        QWidget* widget;
        Rect frame;
        double parentHeight;
    };

    std::shared_ptr<View> root_;
    Observable::Subscription rootChanges_;
    QWidget* widget_ = nullptr;
    std::vector<Placement> placements_;
    std::vector<std::pair<QWidget*, Rect>> labels_;
    std::vector<std::function<void()>> refreshers_;
};

}  // namespace platform::linux_desktop
