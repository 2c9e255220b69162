#include "platform/linux/xcb/single_instance.h"

#include "platform/linux/xcb/x11_display.h"
#include "platform/linux/xcb/x11_properties.h"

namespace platform::linux_desktop {

bool claimDesktop() {
    // The selection helpers ask on this connection too: a grab on another would hold their
    // answers back for good.
    xcb_connection_t* connection = x11Connection();
    const std::string selection = "_TAVELIN_RUNNING";
    const xcb_atom_t selectionAtom = atom(selection);
    if (selectionAtom == XCB_ATOM_NONE)
        return true;
    // The owner: a window that is never shown and lives as long as the process.
    const xcb_window_t owner = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, x11RootWindow(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Two programs started at the same moment must not both find the selection free and both
    // take it: with the server grabbed, asking and taking is one step.
    xcb_grab_server(connection);
    const bool free = !selectionOwner(selection);
    if (free)
        xcb_set_selection_owner(connection, owner, selectionAtom, XCB_CURRENT_TIME);
    xcb_ungrab_server(connection);
    const bool ours = free && selectionOwner(selection) == owner;
    if (!ours)
        xcb_destroy_window(connection, owner);
    xcb_flush(connection);
    return ours;
}

}  // namespace platform::linux_desktop
