/*
 * Runs a watcher on its own X connection and thread that unmaps a translucent window once the
 * compositor stops drawing the screen. guardAgainstRawShowing sets up the connection and a Guard,
 * publishes it through an atomic pointer and starts the thread; hold and release do nothing until
 * that pointer is set. The thread's loop turns a lost compositor selection, or an expose of the
 * window while the witness is not redirected, into an unmap. The Guard's held flag pairs each
 * overlay hold with one release.
 */
#include "platform/linux/x11/raw_guard.h"

#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace platform::linux_desktop::x11 {

namespace {

// Naming a window's pixmap succeeds only while the window is redirected, so the checked request's
// error answers the question; a pixmap that was named is freed at once.
bool redirected(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    auto* error = xcb_request_check(
        connection, xcb_composite_name_window_pixmap_checked(connection, window, pixmap));
    if (error) {
        std::free(error);
        return false;
    }
    xcb_free_pixmap(connection, pixmap);
    return true;
}

// Lives as long as the process, on its own thread; hold and release may be called from others.
struct Guard {
    xcb_connection_t* connection;
    xcb_window_t window;
    xcb_window_t witness;
    xcb_window_t root;
    int selectionEvent;
    std::function<void()> unmapped;
    std::atomic<bool> held{false};

    // The unmap is sent before the overlay is released and both leave in one flush, so the held
    // overlay still covers the screen until the window is off it.
    void unmap() {
        xcb_unmap_window(connection, window);
        release();
        xcb_flush(connection);
        unmapped();
    }

    void hold() {
        // A second hold while held does nothing; a failed request for the overlay clears the flag
        // so that a later hold can try again.
        if (held.exchange(true))
            return;
        auto* reply = xcb_composite_get_overlay_window_reply(
            connection, xcb_composite_get_overlay_window(connection, root), nullptr);
        if (!reply) {
            held = false;
            return;
        }
        const xcb_window_t overlay = reply->overlay_win;
        std::free(reply);
        auto* input = xcb_shape_get_rectangles_reply(
            connection, xcb_shape_get_rectangles(connection, overlay, XCB_SHAPE_SK_INPUT), nullptr);
        // An empty input shape means the compositor draws into the overlay and lets clicks
        // through, so the hold is kept; a missing reply counts as having input and the hold is let
        // go.
        const bool clickThrough = input && xcb_shape_get_rectangles_rectangles_length(input) == 0;
        std::free(input);
        if (!clickThrough)
            release();
        xcb_flush(connection);
    }

    void release() {
        if (held.exchange(false))
            xcb_composite_release_overlay_window(connection, root);
    }

    void run() {
        // The loop ends when the connection fails, as the wait then yields no event.
        while (auto* event = xcb_wait_for_event(connection)) {
            // The top bit marks events sent by clients and is cleared before types are compared.
            const int type = event->response_type & 0x7f;
            if (type == selectionEvent) {
                const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
                // The compositor has gone, or is going: when it is killed the X server takes back
                // its redirection and its selection in one go, and ours is only the next turn.
                if (notify->owner == XCB_WINDOW_NONE)
                    unmap();
            } else if (type == XCB_EXPOSE &&
                       reinterpret_cast<xcb_expose_event_t*>(event)->window == window &&
                       !redirected(connection, witness)) {
                unmap();
            }
            std::free(event);
        }
    }
};

std::atomic<Guard*> active{nullptr};

}  // namespace

void holdScreenOverlay() {
    if (Guard* guard = active.load())
        guard->hold();
}

void releaseScreenOverlay() {
    if (Guard* guard = active.load()) {
        guard->release();
        xcb_flush(guard->connection);
    }
}

void guardAgainstRawShowing(xcb_window_t window, xcb_window_t witness, xcb_window_t root,
                            xcb_atom_t selection, std::function<void()> unmapped) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xcb_connection_has_error(connection) || !xfixes || !xfixes->present) {
        xcb_disconnect(connection);
        return;
    }
    std::free(xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0),
                                             nullptr));
    xcb_xfixes_select_selection_input(connection, root, selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Exposure may be selected by every client, besides the window's owner.
    const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    auto* guard = new Guard{connection,
                            window,
                            witness,
                            root,
                            xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY,
                            std::move(unmapped)};
    active = guard;
    std::thread([guard] { guard->run(); }).detach();
}

}  // namespace platform::linux_desktop::x11
