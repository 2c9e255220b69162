#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace platform::gst {

// The desktop's camera portal (org.freedesktop.portal.Camera) on the session bus: who may use
// the camera is the user's decision, kept by the portal, and the camera is reached through the
// PipeWire connection the portal hands out.
class CameraPortal {
public:
    // The calls to the portal run on the camera backend's thread; other threads wait a bounded
    // time for their answers, so no thread of the program waits on a hung portal for long.

    // The portal when the session bus offers its camera interface, or null; looked for once.
    static CameraPortal* instance();

    // The authorization status without showing anything to the user: an open PipeWire
    // connection means authorized, the lockdown's refusal restricted, and otherwise the answer
    // the permission store keeps for this application (none: not determined).
    int authorizationStatus();

    // Asks for the authorization status ahead of time, where the launch can wait for the answer
    // on a thread of its own; the first authorizationStatus() takes this answer instead of
    // asking again, unless it came first. Returns the status.
    int askStatusAhead();

    // Asks the user (the portal shows its dialog unless an answer is stored); the completion
    // runs once, on the camera backend's thread. A portal that leaves the bus meanwhile is asked
    // again once it is back; one that does not come back, or hangs, ends it as a failure whose
    // reason the tray tells.
    void requestAccess(std::function<void(bool granted)> completion);

    // A PipeWire connection that reaches the cameras the user allowed, for the life of the
    // process; -1 when the portal refuses one or does not answer in time.
    int pipewireRemote();
    // A new PipeWire connection of the caller's own, which one client may use alone; -1 when the
    // portal refuses one.
    int openPipeWireRemote() { return openRemote(nullptr); }

    // Whether the portal sees a camera on the desktop (its IsCameraPresent).
    bool cameraPresent();

private:
    explicit CameraPortal(GDBusConnection* bus) : bus_(bus) {}
    int openRemote(GError** error);
    int askStatus();
    bool askCameraPresent();
    std::optional<bool> storedAnswer();

    GDBusConnection* bus_;
    std::mutex mutex_;
    int remote_ = -1;
    // The status asked ahead, until the first authorizationStatus() takes it.
    struct StatusAhead {
        bool asked = false;
        bool taken = false;
        std::optional<int> answer;
        std::condition_variable given;
    };
    StatusAhead ahead_;
};

}  // namespace platform::gst
