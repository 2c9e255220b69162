#include "platform/linux/tray/view_widgets.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>

namespace platform::linux_desktop {

namespace {

// A click on the groove puts the knob where the user clicked, rather than paging towards it.
class ClickToPositionStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// In a menu, Up and Down move between the menu's rows; a slider would otherwise keep them for
// itself and trap the keyboard in its row. Left, Right, Home, End and the page keys move it.
class MenuSlider : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            event->ignore();
            return;
        }
        QSlider::keyPressEvent(event);
    }
};

QRect qtGeometry(Rect frame, double parentHeight, double scale) {
    return QRect(int(std::lround(frame.x * scale)),
                 int(std::lround((parentHeight - frame.y - frame.height) * scale)),
                 int(std::lround(frame.width * scale)), int(std::lround(frame.height * scale)));
}

}  // namespace

ViewWidgets::ViewWidgets(std::shared_ptr<View> root) : root_(std::move(root)) {
    widget_ = build(root_, nullptr, root_->frame().height);
    place(1);
    rootChanges_ = root_->addChangeHandler([this] { refreshSliders(); });
}

void ViewWidgets::fitToFont() {
    // The frames are made for the platform's usual menu font. A larger one (a high-DPI screen
    // whose scale Qt does not apply, a large font setting) would clip the labels and run them
    // into their neighbours, so the whole tree grows with it until every label fits.
    double scale = 1;
    for (const auto& [label, labelFrame] : labels_) {
        const QSize needed = label->sizeHint();
        scale = std::max(
            {scale, needed.width() / labelFrame.width, needed.height() / labelFrame.height});
    }
    place(scale);
}

void ViewWidgets::place(double scale) {
    for (const auto& placement : placements_)
        placement.widget->setGeometry(qtGeometry(placement.frame, placement.parentHeight, scale));
    const Rect frame = root_->frame();
    widget_->setFixedSize(int(std::lround(frame.width * scale)),
                          int(std::lround(frame.height * scale)));
}

QWidget* ViewWidgets::takeWidget() {
    return widget_;
}

QWidget* ViewWidgets::build(const std::shared_ptr<View>& view, QWidget* parent,
                            double parentHeight) {
    QWidget* widget = nullptr;
    if (auto text = std::dynamic_pointer_cast<TextField>(view)) {
        auto* label = new QLabel(QString::fromStdString(text->stringValue()), parent);
        label->setTextInteractionFlags(text->isEditable() ? Qt::TextEditorInteraction
                                                          : Qt::NoTextInteraction);
        if (text->frame().width > 0 && text->frame().height > 0)
            labels_.emplace_back(label, text->frame());
        widget = label;
    } else if (auto model = std::dynamic_pointer_cast<Slider>(view)) {
        auto* slider = new MenuSlider(Qt::Horizontal, parent);
        auto* style = new ClickToPositionStyle;
        style->setParent(slider);
        slider->setStyle(style);
        slider->setRange(int(std::ceil(model->minValue())), int(std::floor(model->maxValue())));
        slider->setValue(model->intValue());
        QObject::connect(slider, &QSlider::valueChanged,
                         [model](int value) { model->userMoved(value); });
        QPointer<QSlider> guarded(slider);
        refreshers_.push_back([guarded, model] {
            if (!guarded)
                return;
            const QSignalBlocker blocker(guarded.data());
            guarded->setValue(model->intValue());
        });
        widget = slider;
    } else {
        widget = new QWidget(parent);
    }
    if (parent)
        placements_.push_back({widget, view->frame(), parentHeight});
    for (const auto& subview : view->subviews()) {
        QWidget* child = build(subview, widget, view->frame().height);
        // A menu hands the keyboard to a row's widget only when it takes focus; a row of a
        // label and a slider passes it on to the slider.
        if (!widget->focusProxy() && child->focusPolicy() != Qt::NoFocus) {
            widget->setFocusProxy(child);
            widget->setFocusPolicy(child->focusPolicy());
        }
    }
    return widget;
}

void ViewWidgets::refreshSliders() {
    for (const auto& refresh : refreshers_)
        refresh();
}

}  // namespace platform::linux_desktop
