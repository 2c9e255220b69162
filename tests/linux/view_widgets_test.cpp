#include "platform/linux/tray/view_widgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <memory>
#include <vector>

namespace platform::linux_desktop {
namespace {

// A row like the menu's opacity row, with the label off-centre so a missing flip of the
// vertical axis shows.
struct Row {
    std::shared_ptr<View> view = std::make_shared<View>(Rect{0, 0, 224, 26});
    std::shared_ptr<TextField> label = TextField::labelWithString("Opacity");
    std::vector<int> moves;
    std::shared_ptr<Slider> slider = Slider::sliderWithValue(
        12, 3, 60, [this](Slider& sender) { moves.push_back(sender.intValue()); });

    Row() {
        label->setFrame({12, 2, 54, 16});
        view->addSubview(label);
        slider->setFrame({72, 5, 140, 16});
        view->addSubview(slider);
    }
};

TEST(ViewWidgetsTest, WidgetsTakeTheViewsFramesWithTheOriginAtTheTop) {
    Row row;
    ViewWidgets widgets(row.view);
    std::unique_ptr<QWidget> root(widgets.takeWidget());
    EXPECT_EQ(root->size(), QSize(224, 26));
    auto* label = root->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Opacity");
    EXPECT_EQ(label->geometry(), QRect(12, 8, 54, 16));
    auto* slider = root->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->geometry(), QRect(72, 5, 140, 16));
    EXPECT_EQ(std::pair(slider->minimum(), slider->maximum()), std::pair(3, 60));
    EXPECT_EQ(slider->value(), 12);
}

// A font twice the usual size, as at 192 dpi where Qt does not scale its widgets.
TEST(ViewWidgetsTest, ALargeFontGrowsTheRowSoTheLabelIsWholeAndClearOfTheSlider) {
    const QFont usual = QApplication::font();
    QFont large = usual;
    large.setPixelSize(26);
    QApplication::setFont(large);
    Row row;
    ViewWidgets widgets(row.view);
    std::unique_ptr<QWidget> root(widgets.takeWidget());
    widgets.fitToFont();
    QApplication::setFont(usual);

    auto* label = root->findChild<QLabel*>();
    auto* slider = root->findChild<QSlider*>();
    EXPECT_GE(label->width(), label->sizeHint().width());
    EXPECT_GE(label->height(), label->sizeHint().height());
    EXPECT_LT(label->geometry().right(), slider->geometry().left());
    EXPECT_LE(slider->geometry().right(), root->width());
    EXPECT_GT(root->width(), 224);
    // One scale for the whole row: the slider keeps its place beside the label.
    EXPECT_NEAR(double(slider->x()) / root->width(), 72.0 / 224, 0.01);
}

TEST(ViewWidgetsTest, MovingTheWidgetIsTheUsersMoveAndTheModelMovesTheWidget) {
    Row row;
    ViewWidgets widgets(row.view);
    std::unique_ptr<QWidget> root(widgets.takeWidget());
    auto* slider = root->findChild<QSlider*>();

    slider->setValue(60);
    EXPECT_EQ(row.slider->intValue(), 60);
    EXPECT_EQ(row.moves, std::vector<int>{60});

    row.slider->userMoved(30);
    EXPECT_EQ(slider->value(), 30);
    // The widget following the model is not another move.
    EXPECT_EQ(row.moves, (std::vector<int>{60, 30}));
}

TEST(ViewWidgetsTest, TheKeyboardFocusOfARowGoesToItsSlider) {
    Row row;
    ViewWidgets widgets(row.view);
    std::unique_ptr<QWidget> root(widgets.takeWidget());
    EXPECT_EQ(root->focusProxy(), root->findChild<QSlider*>());
    EXPECT_NE(root->focusPolicy(), Qt::NoFocus);
}

TEST(ViewWidgetsTest, LettingGoOfTheWidgetsLetsGoOfTheModel) {
    Row row;
    {
        ViewWidgets widgets(row.view);
        delete widgets.takeWidget();
    }
    // No handler of the gone widgets may run.
    row.slider->userMoved(40);
    EXPECT_EQ(row.moves, std::vector<int>{40});
}

}  // namespace
}  // namespace platform::linux_desktop
