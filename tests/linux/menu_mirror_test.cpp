/*
 * Checks MenuMirror, which copies a platform Menu into a QMenu, and also checks percentSteps. With
 * widgets, the view row becomes a QWidgetAction holding the label and the slider. Without widgets,
 * the slider row becomes a submenu of percent steps, and choosing one moves the slider. Showing
 * the menu again updates existing actions in place, a new item makes it rebuild, and every mirror
 * of one menu follows the slider.
 */
#include "platform/linux/tray/menu_mirror.h"
#include "platform/linux/tray/slider_steps.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSlider>
#include <QWidgetAction>
#include <memory>
#include <string>
#include <vector>

namespace platform::linux_desktop {
namespace {

// A menu shaped like the program's: toggle, separator, opacity row, separator, quit.
struct MenuFixture {
    // These hold the titles of chosen items and the slider values, in order. They are declared
    // before the members whose actions capture this and push into them.
    std::vector<std::string> chosen;
    std::vector<int> moves;
    std::shared_ptr<Menu> menu = std::make_shared<Menu>();
    std::shared_ptr<MenuItem> toggle = item("Tavel: OFF", "");
    // The key "q" is mirrored as the shortcut Ctrl+Q.
    std::shared_ptr<MenuItem> quit = item("Quit Tavelin", "q");
    // Starts at 12 in the range 3 to 60; the steps test expects 12 % checked among 3 % to 60 %.
    std::shared_ptr<Slider> slider = Slider::sliderWithValue(
        12, 3, 60, [this](Slider& sender) { moves.push_back(sender.intValue()); });

    MenuFixture() {
        toggle->setEnabled(false);
        menu->addItem(toggle);
        menu->addItem(MenuItem::separatorItem());
        // In the model the row is 224 wide, which is the width the font test sees before the menu
        // shows.
        auto row = std::make_shared<View>(Rect{0, 0, 224, 26});
        auto label = TextField::labelWithString("Opacity");
        label->setFrame({12, 5, 54, 16});
        row->addSubview(label);
        slider->setFrame({72, 5, 140, 16});
        row->addSubview(slider);
        auto opacity = std::make_shared<MenuItem>();
        opacity->setView(row);
        menu->addItem(opacity);
        menu->addItem(MenuItem::separatorItem());
        menu->addItem(quit);
    }

    std::shared_ptr<MenuItem> item(const std::string& title, const std::string& key) {
        return MenuItem::initWithTitle(
            title, [this](MenuItem& sender) { chosen.push_back(sender.title()); }, key);
    }
};

TEST(MenuMirrorTest, ShowsTheItemsInOrderAndChoosingOneSendsItsAction) {
    MenuFixture f;
    QMenu qmenu;
    MenuMirror mirror(qmenu, true);
    mirror.show(f.menu);

    const auto actions = qmenu.actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), "Tavel: OFF");
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_NE(dynamic_cast<QWidgetAction*>(actions[2]), nullptr);
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->text(), "Quit Tavelin");
    EXPECT_EQ(actions[4]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    actions[4]->trigger();
    EXPECT_EQ(f.chosen, std::vector<std::string>{"Quit Tavelin"});
}

TEST(MenuMirrorTest, TitlesAndEnabledStatesChangeInPlaceAndNewItemsRebuild) {
    MenuFixture f;
    QMenu qmenu;
    MenuMirror mirror(qmenu, true);
    mirror.show(f.menu);
    QAction* toggle = qmenu.actions()[0];

    f.toggle->setTitle("Tavel: ON");
    f.toggle->setEnabled(true);
    mirror.show(f.menu);
    // The same QAction survives the second show and is only retitled and enabled; adding an item
    // afterwards rebuilds the list.
    ASSERT_EQ(qmenu.actions()[0], toggle);
    EXPECT_EQ(toggle->text(), "Tavel: ON");
    EXPECT_TRUE(toggle->isEnabled());
    toggle->trigger();
    EXPECT_EQ(f.chosen, std::vector<std::string>{"Tavel: ON"});

    f.menu->addItem(f.item("Later", ""));
    mirror.show(f.menu);
    ASSERT_EQ(qmenu.actions().size(), 6);
    EXPECT_EQ(qmenu.actions()[5]->text(), "Later");
}

// Returns the first checked action, or nullptr if none is checked.
QAction* checkedAction(const QMenu& menu) {
    for (QAction* action : menu.actions()) {
        if (action->isChecked())
            return action;
    }
    return nullptr;
}

std::vector<QString> labels(const QMenu& menu) {
    std::vector<QString> result;
    for (QAction* action : menu.actions())
        result.push_back(action->text());
    return result;
}

// Without widgets, the slider row becomes a submenu titled with the label's text. It lists
// percentSteps(3, 60), with the current value 12 checked.
TEST(MenuMirrorTest, WithoutWidgetsASliderRowIsASubmenuOfPercentSteps) {
    MenuFixture f;
    QMenu qmenu;
    MenuMirror mirror(qmenu, false);
    mirror.show(f.menu);

    QMenu* steps = qmenu.actions()[2]->menu();
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->title(), "Opacity");
    const std::vector<QString> offered{"3 %",  "6 %",  "9 %",  "12 %", "20 %",
                                       "30 %", "40 %", "50 %", "60 %"};
    EXPECT_EQ(labels(*steps), offered);
    ASSERT_NE(checkedAction(*steps), nullptr);
    EXPECT_EQ(checkedAction(*steps)->text(), "12 %");

    steps->actions().back()->trigger();
    EXPECT_EQ(f.moves, std::vector<int>{60});
    EXPECT_EQ(checkedAction(*steps), steps->actions().back());

    // A value between the steps, set with the slider itself, is offered and marked as it is,
    // and goes once the slider is on a step again.
    f.slider->userMoved(17);
    // 17 falls between 12 and 20, so it is inserted at index 4; userMoved also records it in
    // moves.
    std::vector<QString> with17 = offered;
    with17.insert(with17.begin() + 4, "17 %");
    EXPECT_EQ(labels(*steps), with17);
    ASSERT_NE(checkedAction(*steps), nullptr);
    EXPECT_EQ(checkedAction(*steps)->text(), "17 %");
    // With 17 at index 4, index 5 is 20 %. Choosing it moves the slider to 20 and drops the 17
    // entry.
    steps->actions()[5]->trigger();
    EXPECT_EQ(f.moves, (std::vector<int>{60, 17, 20}));
    EXPECT_EQ(labels(*steps), offered);
    EXPECT_EQ(checkedAction(*steps)->text(), "20 %");
}

// One menu shown twice, with widgets and as steps, as a D-Bus tray's own entry does: both follow
// the slider, also once one of them has gone.
TEST(MenuMirrorTest, TwoMirrorsOfOneMenuBothFollowTheSlider) {
    // The steps mirror is destroyed at the end of the inner block, and the later move to 20 must
    // still reach the widget slider.
    MenuFixture f;
    QMenu withWidgets;
    MenuMirror widgetsMirror(withWidgets, true);
    widgetsMirror.show(f.menu);
    auto* slider = dynamic_cast<QWidgetAction&>(*withWidgets.actions()[2])
                       .defaultWidget()
                       ->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    {
        QMenu withSteps;
        MenuMirror stepsMirror(withSteps, false);
        stepsMirror.show(f.menu);

        f.slider->userMoved(40);
        EXPECT_EQ(slider->value(), 40);
        ASSERT_NE(checkedAction(*withSteps.actions()[2]->menu()), nullptr);
        EXPECT_EQ(checkedAction(*withSteps.actions()[2]->menu())->text(), "40 %");
    }
    f.slider->userMoved(20);
    EXPECT_EQ(slider->value(), 20);
}

// The row is measured in the menu's own font, as the menu is about to show, and not before:
// measuring text loads the fonts.
TEST(MenuMirrorTest, AWidgetRowFitsTheMenusFontAsTheMenuIsAboutToShow) {
    MenuFixture f;
    QMenu qmenu;
    QFont large = qmenu.font();
    large.setPixelSize(26);
    qmenu.setFont(large);
    MenuMirror mirror(qmenu, true);
    mirror.show(f.menu);
    const QWidget& row = *dynamic_cast<QWidgetAction&>(*qmenu.actions()[2]).defaultWidget();
    EXPECT_EQ(row.width(), 224);
    // Until aboutToShow, the row keeps its 224 model width. The signal measures it in the 26-pixel
    // font, which needs more room.
    emit qmenu.aboutToShow();
    EXPECT_GT(row.width(), 224);
}

// Each expected list is both ends plus the values of the 0..100 row that lie strictly between
// them; for example 5..25 keeps 6, 9, 12 and 20. Equal ends give one step, and reversed ends give
// none.
TEST(SliderStepsTest, StepsStayInsideTheRangeAndKeepBothEnds) {
    const struct {
        int low, high;
        std::vector<int> steps;
    } cases[] = {
        {3, 60, {3, 6, 9, 12, 20, 30, 40, 50, 60}},
        {5, 25, {5, 6, 9, 12, 20, 25}},
        {0, 100, {0, 3, 6, 9, 12, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {7, 7, {7}},
        {8, 4, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percentSteps(c.low, c.high), c.steps) << c.low << ".." << c.high;
}

}  // namespace
}  // namespace platform::linux_desktop
