/*
 * Declares the application's controller, whose private fields hold the camera, overlay and menu
 * objects plus three flags and an opacity percent. isOn folds the flags together, and after each
 * flag change sync applies the result to the menu item, the camera session and the window.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "platform/camera.h"
#include "platform/desktop.h"
#include "platform/hotkeys.h"

class TavelView;

// The one object that owns the system's state and turns it into what is shown.
class AppDelegate : public platform::ApplicationDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    void applicationDidFinishLaunching() override;
    void applicationWillTerminate() override;
    // The toggle rule, for the global hot key.
    void handleHotkey();

private:
    std::shared_ptr<platform::StatusItem> statusItem;
    std::shared_ptr<platform::StatusBarButton> statusButton;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<TavelView> tavelView;
    std::shared_ptr<platform::CaptureSession> session;
    std::unique_ptr<platform::Observation> deviceObservation;
    std::shared_ptr<platform::MenuItem> toggleMenuItem;
    platform::EventHotKeyRef hotKeyRef = nullptr;
    bool cameraReady = false;
    bool userWants = true;
    bool externalBusy = false;
    // Percent of full opacity; sync divides it by 100, so the starting 12 gives the preview layer
    // 0.12.
    std::int64_t overlayPct = 12;

    // True only while the user wants it, the camera is built and no other application is using the
    // camera.
    bool isOn() const { return userWants && cameraReady && !externalBusy; }
    void sync();
    void toggle();
    void toggleAction(platform::MenuItem& sender);
    void opacityChanged(platform::Slider& sender);
    void screenChanged();
    platform::Rect screenFrame() const;

    void setUpStatusItem();
    void registerHotKey();
    void startCameraFlow();
    void requestCamera();
    void cameraDenied();
    void buildCamera();
    void busyChanged(bool busy);
};
