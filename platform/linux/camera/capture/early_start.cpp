#include "platform/linux/camera/capture/early_start.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/camera.h"
#include "platform/linux/camera/capture/capture_input.h"
#include "platform/linux/camera/capture/capture_recipe.h"
#include "platform/linux/camera/capture/device_monitor.h"
#include "platform/linux/camera/capture/gst_setup.h"
#include "platform/linux/camera/permission/camera_portal.h"

namespace platform::gst {

namespace {

struct Claim {
    std::mutex mutex;
    std::condition_variable made;
    bool claimed = false;
};

Claim& claim() {
    // Never destroyed: the early thread may still wait on it as the process ends.
    static auto* instance = new Claim;
    return *instance;
}

void waitForClaim() {
    Claim& c = claim();
    std::unique_lock lock(c.mutex);
    c.made.wait(lock, [&c] { return c.claimed; });
}

void prepare() {
    ensureGstreamer();
    // Through the portal, the cameras are reached only once it has said yes: its status decides
    // whether the providers can start now, on the connection that answer opened.
    CameraPortal* portal = CameraPortal::instance();
    const bool reachable = !portal || portal->askStatusAhead() == authorizationStatusAuthorized;
    // A second start leaves before this: it lists no camera beside the running instance.
    waitForClaim();
    if (!reachable)
        return;
    ObjectPtr<GstDevice> device = firstVideoSource();
    if (!device)
        return;
    // Made and thrown away: what stays is the plugins they loaded.
    const std::optional<CameraMode> mode = deviceMode(device.get());
    makeSourceElement(device.get(), mode);
    if (mode)
        recipeAccepts(*mode);
}

}  // namespace

void startEarly() {
    takeDebugLevelsFromEnvironment();
    try {
        std::thread(prepare).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the camera starts when it is asked for, as it would anyway.
    }
}

void desktopClaimed() {
    Claim& c = claim();
    std::lock_guard lock(c.mutex);
    c.claimed = true;
    c.made.notify_all();
}

}  // namespace platform::gst
