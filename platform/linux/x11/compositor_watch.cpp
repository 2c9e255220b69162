#include "platform/linux/x11/compositor_watch.h"

#include <xcb/composite.h>
#include <xcb/xfixes.h>

#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/launch_timeline.h"
#include "platform/dispatch.h"
#include "platform/linux/application/qt_application.h"
#include "platform/linux/x11/raw_guard.h"
#include "platform/linux/xcb/x11_properties.h"
#include "platform/linux/xcb/xcb_events.h"

namespace platform::linux_desktop::x11 {

namespace {

// How often the screen is asked whether it is redirected yet, while a compositor owns the
// selection but has not redirected it; and less often once it has been slow for a while.
constexpr int pollMs = 5;
constexpr int slowPollMs = 200;
constexpr int slowAfterPolls = 400;
// After the redirection, the compositor's first frame; before it, the screen may still show
// whatever it showed before the compositor started.
constexpr int firstFrameMs = 50;
// How long a compositor that owns the selection may take to draw before it counts as missing.
constexpr int startGraceMs = 2000;

class CompositorWatch;
CompositorWatch& watch();

class CompositorWatch {
public:
    CompositorWatch() : selection_("_NET_WM_CM_S" + std::to_string(screenNumber())) {
        auto* connection = xcbConnection();
        const auto* composite = xcb_get_extension_data(connection, &xcb_composite_id);
        if (composite && composite->present) {
            std::free(xcb_composite_query_version_reply(
                connection, xcb_composite_query_version(connection, 0, 4), nullptr));
            makeWitness();
        }
        const auto* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (xfixes && xfixes->present) {
            xfixesEvent_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
            std::free(xcb_xfixes_query_version_reply(
                connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
            xcb_xfixes_select_selection_input(
                connection, rootWindow(), atom(selection_),
                XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                    XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                    XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            addXcbEventListener([this](const xcb_generic_event_t& event) { return handle(event); });
        }
        poll_.setSingleShot(true);
        QObject::connect(&poll_, &QTimer::timeout, [this] { check(); });
        grace_.setSingleShot(true);
        QObject::connect(&grace_, &QTimer::timeout, [this] {
            if (!starting_)
                return;
            starting_ = false;
            tellHandlers();
        });
        owner_ = selectionOwner(selection_).value_or(XCB_WINDOW_NONE);
        // A compositor that already runs has long drawn its first frame.
        if (owner_ != XCB_WINDOW_NONE && redirected()) {
            set(true);
        } else {
            startGrace();
            check();
        }
    }

    bool drawing() const { return drawing_; }
    bool starting() const { return starting_; }
    void add(std::function<void(bool)> handler) { handlers_.push_back(std::move(handler)); }

    void guard(xcb_window_t window) {
        if (witness_ == XCB_WINDOW_NONE)
            return;
        x11::guardAgainstRawShowing(window, witness_, rootWindow(), atom(selection_),
                                    [] { dispatchMainAsync([] { watch().confirm(); }); });
        if (drawing_)
            holdScreenOverlay();
    }

    bool confirm() {
        if (drawing_ && !redirected()) {
            set(false);
            check();
        }
        return drawing_;
    }

private:
    // A window of ours that the compositor redirects along with every other: a tiny one off the
    // screen, mapped for good, since only a mapped window can be asked.
    void makeWitness() {
        auto* connection = xcbConnection();
        witness_ = xcb_generate_id(connection);
        const std::uint32_t values[] = {1};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, witness_, rootWindow(), -100, -100, 1,
                          1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection, witness_);
        xcb_flush(connection);
    }

    // Only a redirected window has a pixmap of its own to name.
    bool redirected() const {
        if (witness_ == XCB_WINDOW_NONE)
            return false;
        auto* connection = xcbConnection();
        const xcb_pixmap_t pixmap = xcb_generate_id(connection);
        auto* error = xcb_request_check(
            connection, xcb_composite_name_window_pixmap_checked(connection, witness_, pixmap));
        if (error) {
            std::free(error);
            return false;
        }
        xcb_free_pixmap(connection, pixmap);
        return true;
    }

    bool handle(const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) != xfixesEvent_)
            return false;
        const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
        if (notify.selection != atom(selection_))
            return false;
        // A compositor replacing another sends several notifications; ask who owns it now.
        const xcb_window_t owner = selectionOwner(selection_).value_or(XCB_WINDOW_NONE);
        if (owner != owner_) {
            owner_ = owner;
            const bool wasStarting = starting_;
            startGrace();
            if (drawing_)
                set(false);
            else if (starting_ != wasStarting)
                tellHandlers();
            polls_ = 0;
            check();
        }
        return true;
    }

    // Moves towards drawing: polls for the redirection, then waits for the first frame.
    void check() {
        if (drawing_ || owner_ == XCB_WINDOW_NONE) {
            poll_.stop();
            redirectedSeen_ = false;
            return;
        }
        if (redirectedSeen_) {
            redirectedSeen_ = false;
            if (redirected()) {
                set(true);
                return;
            }
        } else if (redirected()) {
            redirectedSeen_ = true;
            poll_.start(firstFrameMs);
            return;
        }
        ++polls_;
        poll_.start(polls_ < slowAfterPolls ? pollMs : slowPollMs);
    }

    // A new owner of the selection has its grace to start drawing; none has none.
    void startGrace() {
        starting_ = owner_ != XCB_WINDOW_NONE;
        if (starting_)
            grace_.start(startGraceMs);
        else
            grace_.stop();
    }

    void set(bool drawing) {
        if (drawing == drawing_)
            return;
        drawing_ = drawing;
        // See raw_guard.h.
        if (drawing) {
            starting_ = false;
            grace_.stop();
            markLaunchPhase(LaunchPhase::compositorDrawing);
            holdScreenOverlay();
        }
        tellHandlers();
        // After the handlers have taken translucent windows off the screen.
        if (!drawing)
            releaseScreenOverlay();
    }

    void tellHandlers() {
        for (std::size_t i = 0; i < handlers_.size(); ++i)
            handlers_[i](drawing_);
    }

    std::string selection_;
    int xfixesEvent_ = -1;
    xcb_window_t witness_ = XCB_WINDOW_NONE;
    xcb_window_t owner_ = XCB_WINDOW_NONE;
    bool drawing_ = false;
    bool redirectedSeen_ = false;
    bool starting_ = false;
    int polls_ = 0;
    QTimer poll_;
    QTimer grace_;
    std::vector<std::function<void(bool)>> handlers_;
};

CompositorWatch& watch() {
    static auto* instance = new CompositorWatch;
    return *instance;
}

}  // namespace

bool compositorDrawing() {
    return watch().drawing();
}

bool compositorStarting() {
    return watch().starting();
}

void onCompositorChange(std::function<void(bool drawing)> handler) {
    watch().add(std::move(handler));
}

bool confirmCompositorDrawing() {
    return watch().confirm();
}

void guardAgainstRawShowing(xcb_window_t window) {
    watch().guard(window);
}

}  // namespace platform::linux_desktop::x11
