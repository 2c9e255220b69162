/*
 * Reports restacking of top-level windows and answers whether a window is covered. The first
 * registered handler adds substructure events on the root to this client's selection and installs
 * one XCB listener. For map, configure and circulate notifications on the root, that listener
 * calls every handler with the changed child. coveredByAnotherWindow walks the root's children
 * from the given window upward.
 */
#include "platform/linux/x11/stacking_watch.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/linux/application/qt_application.h"
#include "platform/linux/xcb/xcb_events.h"

namespace platform::linux_desktop::x11 {

namespace {

std::vector<std::function<void(xcb_window_t)>>& handlers() {
    // Allocated once and never deleted, so the handlers outlive static destruction.
    static auto* list = new std::vector<std::function<void(xcb_window_t)>>;
    return *list;
}

void selectRootSubstructure() {
    auto* connection = xcbConnection();
    // Qt listens on the root window too; add to its selection rather than replace it.
    auto* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, rootWindow()), nullptr);
    std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (attributes) {
        mask |= attributes->your_event_mask;
        std::free(attributes);
    }
    xcb_change_window_attributes(connection, rootWindow(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    addXcbEventListener([](const xcb_generic_event_t& event) {
        const auto type = event.response_type & 0x7f;
        if (type != XCB_MAP_NOTIFY && type != XCB_CONFIGURE_NOTIFY && type != XCB_CIRCULATE_NOTIFY)
            return false;
        // The three events start alike: the window whose child changed, then that child.
        const auto& notify = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        if (notify.event == rootWindow()) {
            // Indexed, with the size read on each pass, so a handler added by another handler is
            // called in the same pass.
            for (std::size_t i = 0; i < handlers().size(); ++i)
                handlers()[i](notify.window);
        }
        // Qt has its own use for these events.
        return false;
    });
}

}  // namespace

void onTopLevelRestacked(std::function<void(xcb_window_t window)> handler) {
    // Only the first registration selects the events and installs the listener; later ones only
    // append.
    if (handlers().empty())
        selectRootSubstructure();
    handlers().push_back(std::move(handler));
}

bool coveredByAnotherWindow(xcb_window_t window) {
    auto* connection = xcbConnection();
    auto* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, rootWindow()), nullptr);
    if (!tree)
        return false;
    // Children come bottom to top.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    std::vector<xcb_get_window_attributes_cookie_t> above;
    bool seen = false;
    for (int i = 0; i < count; ++i) {
        // Requests for the windows above are all sent before any reply is read, so they cost one
        // round trip.
        if (seen)
            above.push_back(xcb_get_window_attributes(connection, children[i]));
        seen = seen || children[i] == window;
    }
    std::free(tree);
    bool covered = false;
    for (const auto& cookie : above) {
        if (auto* attributes = xcb_get_window_attributes_reply(connection, cookie, nullptr)) {
            // Input-only windows draw nothing, so they hide nothing.
            covered = covered || (attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                                  attributes->_class != XCB_WINDOW_CLASS_INPUT_ONLY);
            std::free(attributes);
        }
    }
    // False when the window is not a child of the root, or when nothing viewable and drawn lies
    // above it.
    return seen && covered;
}

}  // namespace platform::linux_desktop::x11
