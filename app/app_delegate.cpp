#include "app/app_delegate.h"

#include <string>

#include "app/logp.h"
#include "overlay/tavel_view.h"
#include "platform/dispatch.h"

namespace {
const char* boolText(bool value) {
    return value ? "true" : "false";
}
}  // namespace

void AppDelegate::applicationDidFinishLaunching() {
    platform::Application::sharedApplication().setActivationPolicy(
        platform::ActivationPolicy::accessory);
    setUpStatusItem();
    registerHotKey();
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::applicationDidChangeScreenParametersNotification, [this] { screenChanged(); });
    logp("D4 starting camera flow");
    startCameraFlow();
}

void AppDelegate::applicationWillTerminate() {
    logp("WILL_TERMINATE");
    if (!session)
        return;
    // Behind any start still queued, so the camera is off when the process ends. A start that
    // hangs inside the camera library must not keep the process alive: the wait is bounded, and
    // the camera is released with the process.
    platform::dispatchUserInitiatedSyncWaitingAtMost(
        [running = session] { running->stopRunning(); }, std::chrono::seconds(2));
}

void AppDelegate::sync() {
    const bool on = isOn();
    logp(std::string("S0 sync on=") + boolText(on) + " ready=" + boolText(cameraReady) +
         " busy=" + boolText(externalBusy));

    if (toggleMenuItem) {
        toggleMenuItem->setTitle(std::string("Tavel: ") + (on ? "ON" : "OFF"));
        toggleMenuItem->setEnabled(cameraReady);
    }

    // Every pass queues the state it wants on one serial queue: whatever earlier passes queued,
    // the camera ends up running exactly when the overlay is on.
    if (session) {
        platform::dispatchUserInitiatedAsync([target = session, on] {
            if (on) {
                target->startRunning();
            } else {
                target->stopRunning();
            }
        });
    }

    if (window) {
        if (tavelView)
            tavelView->previewLayer()->setOpacity(on ? float(overlayPct) / 100.0f : 0.0f);
        if (on) {
            window->setFrame(screenFrame(), false);
            window->orderFrontRegardless();
        } else {
            window->orderOut();
        }
    }
    logp("S1 sync done");
}

void AppDelegate::toggle() {
    if (!cameraReady)
        return;
    userWants = !userWants;
    sync();
}

void AppDelegate::toggleAction(platform::MenuItem&) {
    toggle();
}

void AppDelegate::handleHotkey() {
    toggle();
}

void AppDelegate::opacityChanged(platform::Slider& sender) {
    overlayPct = std::int64_t{sender.intValue()};
    if (isOn() && tavelView)
        tavelView->previewLayer()->setOpacity(float(overlayPct) / 100.0f);
}

void AppDelegate::screenChanged() {
    if (isOn() && window)
        window->setFrame(screenFrame(), false);
}

platform::Rect AppDelegate::screenFrame() const {
    if (const auto main = platform::Screen::mainScreen())
        return main->frame;
    const auto all = platform::Screen::screens();
    if (!all.empty())
        return all.front().frame;
    return {0, 0, 1440, 900};
}
