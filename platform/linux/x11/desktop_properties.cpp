/*
 * Turns a platform window's level, collection behavior and mouse handling into X window states, a
 * desktop and an input shape. `apply` builds a Wanted from the model, compares each part with
 * `written_`, writes only the parts that differ, then remembers the new Wanted. On the first call
 * `written_` is empty, so every part is set, but removals (deleting the desktop, restoring the
 * input shape) are skipped.
 */
#include "platform/linux/x11/desktop_properties.h"

#include <xcb/shape.h>

#include "platform/linux/application/qt_application.h"
#include "platform/linux/xcb/x11_properties.h"

namespace platform::linux_desktop::x11 {

namespace {

// Windows at or above this level stay above ordinary windows.
constexpr int floatingLevel = 3;

// The _NET_WM_DESKTOP value that window managers following the EWMH read as every desktop.
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

}  // namespace

bool staysOnTop(const platform::Window& model) {
    return model.level() >= floatingLevel;
}

void DesktopProperties::apply(const platform::Window& model) {
    const auto behavior = model.collectionBehavior();
    Wanted wanted;
    if (staysOnTop(model))
        wanted.states.push_back("_NET_WM_STATE_ABOVE");
    if (behavior & windowCollectionBehaviorCanJoinAllSpaces) {
        wanted.states.push_back("_NET_WM_STATE_STICKY");
        wanted.onEveryDesktop = true;
    }
    if (behavior & windowCollectionBehaviorIgnoresCycle) {
        wanted.states.push_back("_NET_WM_STATE_SKIP_TASKBAR");
        wanted.states.push_back("_NET_WM_STATE_SKIP_PAGER");
    }
    wanted.clickThrough = model.ignoresMouseEvents();
    // Stays true until the first call ends, which forces every part below to be written once.
    const bool first = !written_;

    if (first || written_->onEveryDesktop != wanted.onEveryDesktop) {
        if (wanted.onEveryDesktop)
            setCardinalProperty(window_, "_NET_WM_DESKTOP", allDesktops);
        else if (!first)
            deleteProperty(window_, "_NET_WM_DESKTOP");
    }
    if (first || written_->states != wanted.states)
        setAtomListProperty(window_, "_NET_WM_STATE", wanted.states);
    // An empty input shape lets every click through to the window beneath, even under window
    // managers that reparent or decorate.
    if (first || written_->clickThrough != wanted.clickThrough) {
        auto* connection = xcbConnection();
        if (wanted.clickThrough) {
            xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                                 XCB_CLIP_ORDERING_UNSORTED, window_, 0, 0, 0, nullptr);
        } else if (!first) {
            // A mask of None takes the input shape away, so clicks land on the whole window again.
            xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window_, 0, 0,
                           XCB_PIXMAP_NONE);
        }
    }
    // The next call compares against this, so unchanged parts cost the X server nothing.
    written_ = std::move(wanted);
}

}  // namespace platform::linux_desktop::x11
