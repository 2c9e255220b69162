#include "support/system_fixture.h"

#include "overlay/tavel_view.h"
#include "platform/hotkeys.h"

namespace headless = platform::headless;

void SystemTest::SetUp() {
    headless::reset();
    capture_ = std::make_unique<StderrCapture>();
}

void SystemTest::TearDown() {
    headless::runUntilIdle();
    capture_.reset();
    headless::reset();
    delegate_.reset();
}

void SystemTest::launch(std::vector<std::string> arguments, bool drainMainQueue) {
    arguments_ = std::move(arguments);
    argv_.clear();
    for (auto& argument : arguments_)
        argv_.push_back(argument.data());
    platform::setProcessArguments(int(argv_.size()), argv_.data());
    delegate_ = std::make_shared<AppDelegate>();
    platform::Application::sharedApplication().setDelegate(delegate_);
    delegate_->applicationDidFinishLaunching();
    if (drainMainQueue)
        headless::runUntilIdle();
}

void SystemTest::launchReady() {
    headless::setAuthorizationStatus(platform::authorizationStatusAuthorized);
    launch();
    log();
}

platform::StatusItem& SystemTest::statusItem() {
    const auto items = headless::statusItems();
    EXPECT_EQ(items.size(), 1u);
    return *items.at(0);
}

platform::MenuItem& SystemTest::toggleItem() {
    return *statusItem().menu()->items().at(0);
}

platform::Slider& SystemTest::opacitySlider() {
    auto& row = *statusItem().menu()->items().at(2)->view();
    return dynamic_cast<platform::Slider&>(*row.subviews().at(1));
}

platform::MenuItem& SystemTest::quitItem() {
    return *statusItem().menu()->items().at(4);
}

platform::Window& SystemTest::overlay() {
    const auto windows = headless::windows();
    EXPECT_EQ(windows.size(), 1u);
    return *windows.at(0);
}

float SystemTest::overlayOpacity() {
    auto& view = dynamic_cast<TavelView&>(*overlay().contentView());
    return view.previewLayer()->opacity();
}

bool SystemTest::cameraRunning() {
    const auto sessions = headless::sessions();
    EXPECT_EQ(sessions.size(), 1u);
    return sessions.at(0)->isRunning();
}

void SystemTest::pressHotKey() {
    headless::pressKeys(platform::virtualKeyG, platform::cmdKey | platform::optionKey);
    headless::runUntilIdle();
}
