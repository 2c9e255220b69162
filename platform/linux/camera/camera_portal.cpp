/*
 * Talks to the desktop portal's Camera interface over the session bus for camera permission and
 * the PipeWire connection. instance() connects once to the bus named by the environment and keeps
 * a portal object only if the portal answers for the Camera interface. authorizationStatus() tries
 * to open a PipeWire remote, keeping the first descriptor under the mutex for pipewireRemote(),
 * and otherwise tells lockdown apart from other failures and falls back to the permission store's
 * recorded answer. requestAccess() runs on the backend thread, subscribing to the request's
 * Response signal before calling AccessCamera, and reports the outcome once through a heap
 * Request.
 */
#include "platform/linux/camera/camera_portal.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/camera.h"
#include "platform/linux/camera/backend_thread.h"
#include "platform/linux/camera/gst_ptr.h"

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
// Long enough for the bus to start the portal; a portal that hangs longer is treated as absent.
constexpr int callTimeoutMs = 10000;

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// The session bus the environment names, without GLib's fallback of starting a bus of its own.
GDBusConnection* sessionBus() {
    std::string address;
    // An empty variable counts as unset, falling back to the runtime directory's socket.
    if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named && *named) {
        address = named;
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string path = std::string(runtime) + "/bus";
        std::error_code error;
        // A socket path that does not exist gives no bus rather than a connection attempt that can
        // only fail.
        if (!std::filesystem::exists(path, error)) {
            return nullptr;
        }
        address = "unix:path=" + path;
    } else {
        return nullptr;
    }
    // The flags authenticate as a client and register with the bus, so the connection gets the
    // unique name requestPath() needs.
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

bool portalRunning(GDBusConnection* bus) {
    VariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", portalName), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr));
    // A failed call leaves `running` false.
    gboolean running = FALSE;
    if (reply) {
        g_variant_get(reply.get(), "(b)", &running);
    }
    return running;
}

bool offersCamera(GDBusConnection* bus) {
    // The portal picks the backend that shows its dialog by the desktop's name: on a bus of no
    // named desktop a portal started for us would offer no camera, only cost time.
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // When a desktop is named, the property read below may have the bus start the portal.
    if (!portalRunning(bus) && !(desktop && *desktop)) {
        return false;
    }
    VariantPtr reply(g_dbus_connection_call_sync(
        bus, portalName, portalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", cameraInterface, "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr));
    // Any reply means the Camera interface exists; the version itself is not read.
    return reply != nullptr;
}

bool isLockdown(GError* error) {
    GCharPtr name(g_dbus_error_get_remote_error(error));
    if (!name || std::string(name.get()) != notAllowed) {
        return false;
    }
    // Stripping removes the remote error name from the message, so the text can be compared
    // exactly.
    g_dbus_error_strip_remote_error(error);
    return std::string(error->message) == disabledByLockdown;
}

// The object path the portal gives the request made with `token`, known before the call so
// that its answer cannot be missed.
std::string requestPath(GDBusConnection* bus, const std::string& token) {
    // The unique name's leading colon is skipped and its dots become underscores: ":1.42" with
    // token "t" gives "/org/freedesktop/portal/desktop/request/1_42/t".
    std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
    for (char& c : sender) {
        if (c == '.') {
            c = '_';
        }
    }
    return std::string(portalPath) + "/request/" + sender + "/" + token;
}

// Shared by the signal handler and the call's reply; the subscription's destroy notify deletes it.
struct Request {
    GDBusConnection* bus;
    guint subscription = 0;
    std::function<void(bool)> completion;

    void finish(bool granted) {
        // An emptied completion makes later calls do nothing, so the response signal and a failed
        // call cannot both report.
        if (!completion) {
            return;
        }
        g_dbus_connection_signal_unsubscribe(bus, subscription);
        // The callback is moved out and cleared before it runs, so a finish() reached from within
        // it returns at once.
        auto done = std::move(completion);
        completion = nullptr;
        done(granted);
    }
};

}  // namespace

CameraPortal* CameraPortal::instance() {
    // The lambda runs once and its result, null included, is kept, so a missing bus or portal is
    // not looked for again.
    static CameraPortal* portal = []() -> CameraPortal* {
        GDBusConnection* bus = sessionBus();
        if (!bus) {
            return nullptr;
        }
        if (!offersCamera(bus)) {
            g_object_unref(bus);
            return nullptr;
        }
        return new CameraPortal(bus);
    }();
    return portal;
}

int CameraPortal::openRemote(GError** error) {
    GUnixFDList* fds = nullptr;
    // The reply carries an index into the descriptor list, not the descriptor itself.
    VariantPtr reply(g_dbus_connection_call_with_unix_fd_list_sync(
        bus_, portalName, portalPath, cameraInterface, "OpenPipeWireRemote",
        g_variant_new("(a{sv})", nullptr), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
        callTimeoutMs, nullptr, &fds, nullptr, error));
    if (!reply) {
        return -1;
    }
    gint32 handle = -1;
    g_variant_get(reply.get(), "(h)", &handle);
    // A missing descriptor list gives -1.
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
    // Only the first string of the entry counts; anything but "yes" or "no", or no entry for the
    // application, leaves the answer unknown.
    if (g_variant_lookup(permissions.get(), appId, "^a&s", &answer) && answer && answer[0]) {
        std::string value = answer[0];
        if (value == "yes") {
            stored = true;
        } else if (value == "no") {
            stored = false;
        }
    }
    // The "&" strings belong to the variant, so only the array is freed.
    g_free(answer);
    return stored;
}

int CameraPortal::authorizationStatus() {
    GError* error = nullptr;
    int fd = openRemote(&error);
    if (fd >= 0) {
        std::lock_guard lock(mutex_);
        // The first descriptor opened is kept for pipewireRemote(); one opened by a later or
        // concurrent call is closed.
        if (remote_ < 0) {
            remote_ = fd;
        } else {
            close(fd);
        }
        return authorizationStatusAuthorized;
    }
    // The error is checked before it is cleared, because isLockdown reads and edits its message.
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
    std::lock_guard lock(mutex_);
    // A failed open leaves -1 in `remote_`, so the next call tries again.
    if (remote_ < 0) {
        remote_ = openRemote(nullptr);
    }
    return remote_;
}

bool CameraPortal::cameraPresent() {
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
    // A value that is not a boolean counts as no camera.
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
           g_variant_get_boolean(value.get());
}

void CameraPortal::requestAccess(std::function<void(bool granted)> completion) {
    // Shared by all calls, so each request in this process gets a distinct token.
    static std::atomic<int> counter = 0;
    backendQueue().post([this, completion = std::move(completion)]() mutable {
        const std::string token =
            "tavelin" + std::to_string(getpid()) + "_" + std::to_string(counter.fetch_add(1));
        auto* request = new Request{bus_, 0, std::move(completion)};
        // The signal is subscribed on the request's known path before the call goes out, and no
        // match rule is added to the bus.
        request->subscription = g_dbus_connection_signal_subscribe(
            bus_, portalName, "org.freedesktop.portal.Request", "Response",
            requestPath(bus_, token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
               GVariant* parameters, gpointer data) {
                // A reply that cannot be parsed keeps 2, and only 0 grants access.
                guint32 response = 2;
                g_variant_get(parameters, "(u@a{sv})", &response, nullptr);
                static_cast<Request*>(data)->finish(response == 0);
            },
            request, [](gpointer data) { delete static_cast<Request*>(data); });
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token",
                              g_variant_new_string(token.c_str()));
        // G_MAXINT sets no timeout on the call.
        g_dbus_connection_call(
            bus_, portalName, portalPath, cameraInterface, "AccessCamera",
            g_variant_new("(a{sv})", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
            G_MAXINT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                GError* error = nullptr;
                VariantPtr reply(
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
                // Refused at once (the lockdown): no dialog and no response follow.
                if (!reply) {
                    // A failed call finishes the request with a refusal; a successful one waits
                    // for the Response signal.
                    static_cast<Request*>(data)->finish(false);
                }
                g_clear_error(&error);
            },
            request);
    });
}

}  // namespace platform::gst
