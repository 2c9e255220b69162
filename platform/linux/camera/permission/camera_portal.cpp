#include "platform/linux/camera/permission/camera_portal.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/camera.h"
#include "platform/linux/camera/capture/backend_thread.h"
#include "platform/linux/camera/capture/gst_ptr.h"
#include "platform/linux/session_bus/session_bus.h"
#include "platform/linux/visibility/camera_unusable.h"

namespace platform::gst {
namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* cameraInterface = "org.freedesktop.portal.Camera";
constexpr const char* notAllowed = "org.freedesktop.portal.Error.NotAllowed";
// What the portal answers while the desktop's lockdown disables the camera.
constexpr const char* disabledByLockdown = "Camera access disabled";
// The portal knows an application outside any sandbox by the empty id.
constexpr const char* appId = "";
// Long enough for the bus to start the portal; a portal that lets a call take longer has hung.
constexpr int callTimeoutMs = 10000;
// How long a thread other than the backend's waits for the portal's answers, which the backend
// thread fetches: enough for a portal that answers at all, and a launch beside a hung one goes
// on without it.
constexpr std::chrono::milliseconds answerWait{1000};
// How long a portal that left the bus while the user's answer was awaited may take to return.
constexpr guint portalReturnTimeoutMs = 10000;
constexpr const char* portalGoneReason =
    "The desktop's camera portal went away before it answered and did not come back.";
constexpr const char* portalHungReason = "The desktop's camera portal does not answer.";

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// The session bus, without GLib's fallback of starting a bus of its own.
GDBusConnection* sessionBus() {
    const std::string address = linux_desktop::sessionBusAddress();
    if (address.empty()) {
        return nullptr;
    }
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// The result of `job`, run on the backend thread, if it comes within answerWait; on the backend
// thread itself, at once. The calls a job makes are bounded by their own timeouts.
template <typename T>
std::optional<T> onBackend(std::function<T()> job) {
    if (backendQueue().isCurrent()) {
        return job();
    }
    struct Answer {
        std::mutex mutex;
        std::condition_variable given;
        std::optional<T> value;
    };
    auto answer = std::make_shared<Answer>();
    backendQueue().post([answer, job = std::move(job)] {
        T value = job();
        std::lock_guard lock(answer->mutex);
        answer->value = std::move(value);
        answer->given.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    answer->given.wait_for(lock, answerWait, [&] { return answer->value.has_value(); });
    return answer->value;
}

bool portalRunning(GDBusConnection* bus) {
    VariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", portalName), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr));
    gboolean running = FALSE;
    if (reply) {
        g_variant_get(reply.get(), "(b)", &running);
    }
    return running;
}

bool offersCamera(GDBusConnection* bus) {
    VariantPtr reply(g_dbus_connection_call_sync(
        bus, portalName, portalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", cameraInterface, "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr));
    return reply != nullptr;
}

bool isLockdown(GError* error) {
    GCharPtr name(g_dbus_error_get_remote_error(error));
    if (!name || std::string(name.get()) != notAllowed) {
        return false;
    }
    g_dbus_error_strip_remote_error(error);
    return std::string(error->message) == disabledByLockdown;
}

// The object path the portal gives the request made with `token`, known before the call so
// that its answer cannot be missed.
std::string requestPath(GDBusConnection* bus, const std::string& token) {
    std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
    for (char& c : sender) {
        if (c == '.') {
            c = '_';
        }
    }
    return std::string(portalPath) + "/request/" + sender + "/" + token;
}

// One call for access. A portal that leaves the bus takes the pending request with it: the call
// is made again once the portal is back, and fails if it stays away. Lives until it has finished
// and no call of its own is still out.
class Request {
public:
    Request(GDBusConnection* bus, std::function<void(bool)> completion)
        : bus_(bus), completion_(std::move(completion)) {
        nameWatch_ = g_bus_watch_name_on_connection(
            bus_, portalName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                static_cast<Request*>(data)->portalAppeared();
            },
            [](GDBusConnection*, const gchar*, gpointer data) {
                static_cast<Request*>(data)->portalVanished();
            },
            this, nullptr);
        ask();
    }

private:
    struct Call {
        Request* request;
        unsigned round;
    };

    void ask() {
        static std::atomic<int> counter = 0;
        const std::string token =
            "tavelin" + std::to_string(getpid()) + "_" + std::to_string(counter.fetch_add(1));
        subscription_ = g_dbus_connection_signal_subscribe(
            bus_, portalName, "org.freedesktop.portal.Request", "Response",
            requestPath(bus_, token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
               GVariant* parameters, gpointer data) {
                guint32 response = 2;
                g_variant_get(parameters, "(u@a{sv})", &response, nullptr);
                static_cast<Request*>(data)->finish(response == 0);
            },
            this, nullptr);
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token",
                              g_variant_new_string(token.c_str()));
        ++callsOut_;
        g_dbus_connection_call(
            bus_, portalName, portalPath, cameraInterface, "AccessCamera",
            g_variant_new("(a{sv})", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
            callTimeoutMs, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Call> call(static_cast<Call*>(data));
                Request& request = *call->request;
                GError* error = nullptr;
                VariantPtr reply(
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
                const bool hung = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
                g_clear_error(&error);
                --request.callsOut_;
                // Refused at once (the lockdown): no dialog and no response follow. The call
                // only opens the request, so a portal that lets it time out has hung. A call the
                // portal took with it when it left is asked again instead.
                if (!reply && call->round == request.round_ && !request.returnBound_) {
                    if (hung) {
                        platform::linux_desktop::setCameraUnusableReason(portalHungReason);
                    }
                    request.finish(false);
                    return;
                }
                request.release();
            },
            new Call{this, round_});
    }

    void portalAppeared() {
        portalSeen_ = true;
        if (!completion_ || !returnBound_) {
            return;
        }
        stopReturnBound();
        ask();
    }

    void portalVanished() {
        // Before the portal was ever seen, the call for access is what starts it.
        if (!portalSeen_ || !completion_ || returnBound_) {
            return;
        }
        dropSubscription();
        ++round_;
        returnBound_ = g_timeout_source_new(portalReturnTimeoutMs);
        g_source_set_callback(
            returnBound_,
            [](gpointer data) {
                platform::linux_desktop::setCameraUnusableReason(portalGoneReason);
                static_cast<Request*>(data)->finish(false);
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(returnBound_, g_main_context_get_thread_default());
        // A portal the bus starts on demand comes back only when asked for.
        g_dbus_connection_call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "StartServiceByName",
                               g_variant_new("(su)", portalName, 0u), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }

    void finish(bool granted) {
        if (!completion_) {
            return;
        }
        dropSubscription();
        stopReturnBound();
        g_bus_unwatch_name(nameWatch_);
        auto done = std::move(completion_);
        completion_ = nullptr;
        done(granted);
        release();
    }

    void release() {
        if (!completion_ && callsOut_ == 0) {
            delete this;
        }
    }

    void dropSubscription() {
        if (subscription_) {
            g_dbus_connection_signal_unsubscribe(bus_, subscription_);
            subscription_ = 0;
        }
    }

    void stopReturnBound() {
        if (returnBound_) {
            g_source_destroy(returnBound_);
            g_source_unref(returnBound_);
            returnBound_ = nullptr;
        }
    }

    GDBusConnection* bus_;
    std::function<void(bool)> completion_;
    guint nameWatch_ = 0;
    guint subscription_ = 0;
    GSource* returnBound_ = nullptr;
    bool portalSeen_ = false;
    int callsOut_ = 0;
    // Counts the portals asked: the failure of a call that went with a portal is no answer.
    unsigned round_ = 0;
};

}  // namespace

CameraPortal* CameraPortal::instance() {
    static CameraPortal* portal = []() -> CameraPortal* {
        // The bus itself answers these two.
        GDBusConnection* bus = sessionBus();
        if (!bus) {
            return nullptr;
        }
        // The portal picks the backend that shows its dialog by the desktop's name: on a bus of
        // no named desktop a portal started for us would offer no camera, only cost time.
        const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
        const bool running = portalRunning(bus);
        if (!running && !(desktop && *desktop)) {
            g_object_unref(bus);
            return nullptr;
        }
        // A running portal that does not say in time whether it has a camera interface is taken
        // to have one: the user's answers are its to keep, so the camera is not reached around
        // it, and the calls that follow fail if it never answers.
        if (!onBackend<bool>([bus] { return offersCamera(bus); }).value_or(running)) {
            g_object_unref(bus);
            return nullptr;
        }
        return new CameraPortal(bus);
    }();
    return portal;
}

int CameraPortal::openRemote(GError** error) {
    GUnixFDList* fds = nullptr;
    VariantPtr reply(g_dbus_connection_call_with_unix_fd_list_sync(
        bus_, portalName, portalPath, cameraInterface, "OpenPipeWireRemote",
        g_variant_new("(a{sv})", nullptr), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
        callTimeoutMs, nullptr, &fds, nullptr, error));
    if (!reply) {
        return -1;
    }
    gint32 handle = -1;
    g_variant_get(reply.get(), "(h)", &handle);
    int fd = fds ? g_unix_fd_list_get(fds, handle, error) : -1;
    if (fds) {
        g_object_unref(fds);
    }
    return fd;
}

std::optional<bool> CameraPortal::storedAnswer() {
    VariantPtr reply(g_dbus_connection_call_sync(
        bus_, "org.freedesktop.impl.portal.PermissionStore",
        "/org/freedesktop/impl/portal/PermissionStore",
        "org.freedesktop.impl.portal.PermissionStore", "Lookup",
        g_variant_new("(ss)", "devices", "camera"), G_VARIANT_TYPE("(a{sas}v)"),
        G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr));
    if (!reply) {
        // No entry at all: nobody has answered yet.
        return std::nullopt;
    }
    VariantPtr permissions(g_variant_get_child_value(reply.get(), 0));
    const gchar** answer = nullptr;
    std::optional<bool> stored;
    if (g_variant_lookup(permissions.get(), appId, "^a&s", &answer) && answer && answer[0]) {
        std::string value = answer[0];
        if (value == "yes") {
            stored = true;
        } else if (value == "no") {
            stored = false;
        }
    }
    g_free(answer);
    return stored;
}

int CameraPortal::authorizationStatus() {
    {
        std::unique_lock lock(mutex_);
        const bool aheadWaiting = ahead_.asked && !ahead_.taken;
        // Only the first query may take the answer asked ahead: a later one asks anew.
        ahead_.taken = true;
        if (aheadWaiting) {
            ahead_.given.wait_for(lock, answerWait, [this] { return ahead_.answer.has_value(); });
            return ahead_.answer.value_or(authorizationStatusNotDetermined);
        }
    }
    // A portal that does not answer in time has not decided, as far as anyone can tell: the
    // request that follows asks it, and fails if it never answers.
    return onBackend<int>([this] { return askStatus(); })
        .value_or(authorizationStatusNotDetermined);
}

int CameraPortal::askStatusAhead() {
    bool late;
    {
        std::lock_guard lock(mutex_);
        // Once the launch has asked for itself, an answer kept for it would only go stale.
        late = ahead_.asked || ahead_.taken;
        ahead_.asked = true;
    }
    const int status =
        onBackend<int>([this] { return askStatus(); }).value_or(authorizationStatusNotDetermined);
    if (!late) {
        std::lock_guard lock(mutex_);
        ahead_.answer = status;
        ahead_.given.notify_all();
    }
    return status;
}

int CameraPortal::askStatus() {
    GError* error = nullptr;
    int fd = openRemote(&error);
    if (fd >= 0) {
        std::lock_guard lock(mutex_);
        if (remote_ < 0) {
            remote_ = fd;
        } else {
            close(fd);
        }
        return authorizationStatusAuthorized;
    }
    const bool restricted = error && isLockdown(error);
    g_clear_error(&error);
    if (restricted) {
        return authorizationStatusRestricted;
    }
    std::optional<bool> stored = storedAnswer();
    if (!stored) {
        return authorizationStatusNotDetermined;
    }
    // A stored yes with no connection to be had leaves the failure to the capture pipeline.
    return *stored ? authorizationStatusAuthorized : authorizationStatusDenied;
}

int CameraPortal::pipewireRemote() {
    {
        std::lock_guard lock(mutex_);
        if (remote_ >= 0) {
            return remote_;
        }
    }
    return onBackend<int>([this] {
               std::lock_guard lock(mutex_);
               if (remote_ < 0) {
                   remote_ = openRemote(nullptr);
               }
               return remote_;
           })
        .value_or(-1);
}

bool CameraPortal::cameraPresent() {
    return onBackend<bool>([this] { return askCameraPresent(); }).value_or(false);
}

bool CameraPortal::askCameraPresent() {
    VariantPtr reply(g_dbus_connection_call_sync(
        bus_, portalName, portalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", cameraInterface, "IsCameraPresent"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr));
    if (!reply) {
        return false;
    }
    VariantPtr value;
    {
        GVariant* inner = nullptr;
        g_variant_get(reply.get(), "(v)", &inner);
        value.reset(inner);
    }
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
           g_variant_get_boolean(value.get());
}

void CameraPortal::requestAccess(std::function<void(bool granted)> completion) {
    backendQueue().post([this, completion = std::move(completion)]() mutable {
        new Request(bus_, [this, completion = std::move(completion)](bool granted) {
            // The connection the camera is reached through, made here: the main thread that
            // builds the camera next then need not wait for it.
            if (granted) {
                pipewireRemote();
            }
            completion(granted);
        });
    });
}

}  // namespace platform::gst
