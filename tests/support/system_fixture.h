#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "platform/desktop.h"
#include "platform/headless/control.h"
#include "support/expected_log.h"
#include "support/stderr_capture.h"

// A fresh headless machine per test, with the system's standard error captured. Tests play the
// user and the operating system through the platform only.
class SystemTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the platform does when the program starts: the controller becomes the application's
    // delegate and hears that launching has finished; then the main queue runs dry.
    void launch(std::vector<std::string> arguments = {"/opt/tavelin/bin/tavelin"},
                bool drainMainQueue = true);
    // Launches with an authorized camera and forgets the launch lines.
    void launchReady();

    std::vector<std::string> log() { return capture_->takeLines(); }
    // From here on the system writes to the real standard error, as a death test needs.
    void stopCapturingStderr() { capture_.reset(); }

    platform::StatusItem& statusItem();
    platform::MenuItem& toggleItem();
    platform::Slider& opacitySlider();
    platform::MenuItem& quitItem();
    platform::Window& overlay();
    float overlayOpacity();
    bool cameraRunning();
    void pressHotKey();

    std::shared_ptr<AppDelegate> delegate_;

private:
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    std::unique_ptr<StderrCapture> capture_;
};
