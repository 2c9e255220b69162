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
// its upper left). Moving a slider widget is the user's move of the model slider.
class ViewWidgets {
public:
    explicit ViewWidgets(std::shared_ptr<View> root);
    ViewWidgets(const ViewWidgets&) = delete;
    ViewWidgets& operator=(const ViewWidgets&) = delete;

    // Owned by the caller from here on (a widget action, for one).
    QWidget* takeWidget();
    // Scales the whole tree alike where the labels' present font needs more room than their
    // frames give. Measuring text loads the fonts, which a menu that is never opened has no use
    // for: a menu does this as it is about to show, in the font it shows the labels in.
    void fitToFont();

private:
    QWidget* build(const std::shared_ptr<View>& view, QWidget* parent, double parentHeight);
    // Every widget at its view's frame times `scale`.
    void place(double scale);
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
