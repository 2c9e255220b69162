#pragma once

#include <gio/gio.h>

#include <functional>
#include <mutex>
#include <optional>

namespace platform::gst {

// The desktop's camera portal (org.freedesktop.portal.Camera) on the session bus: who may use
// the camera is the user's decision, kept by the portal, and the camera is reached through the
// PipeWire connection the portal hands out.
class CameraPortal {
public:
    // The portal when the session bus offers its camera interface, or null; looked for once.
    static CameraPortal* instance();

    // The authorization status without showing anything to the user: an open PipeWire
    // connection means authorized, the lockdown's refusal restricted, and otherwise the answer
    // the permission store keeps for this application (none: not determined).
    int authorizationStatus();

    // Reads the authorization status ahead, while the program starts, for the first
    // authorizationStatus() to answer; nothing when that has been asked already.
    void prepareAuthorizationStatus();

    // Asks the user (the portal shows its dialog unless an answer is stored); the completion
    // runs once, on the camera backend's thread.
    void requestAccess(std::function<void(bool granted)> completion);

    // A PipeWire connection that reaches the cameras the user allowed, for the life of the
    // process; -1 when the portal refuses one.
    int pipewireRemote();
    // Whether that connection is open already, without asking the portal for one.
    bool remoteOpen();

private:
    explicit CameraPortal(GDBusConnection* bus) : bus_(bus) {}
    int readAuthorizationStatus();
    int openRemote(GError** error);
    std::optional<bool> storedAnswer();

    GDBusConnection* bus_;
    std::mutex mutex_;
    int remote_ = -1;

    // Held while the status is read ahead, which a first question then waits for.
    std::mutex preparing_;
    bool statusAsked_ = false;
    std::optional<int> preparedStatus_;
};

}  // namespace platform::gst
