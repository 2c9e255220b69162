#include "platform/linux/single_instance.h"

#include <cstdlib>
#include <string>

namespace platform::linux_desktop {

namespace {

constexpr const char* selectionName = "_TAVELIN_RUNNING";

xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.c_str()),
        nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

xcb_window_t ownerOf(xcb_connection_t* connection, xcb_atom_t selection) {
    auto* reply = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return owner;
}

}  // namespace

bool claimDesktop(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_atom_t selection = internAtom(connection, selectionName);
    if (selection == XCB_ATOM_NONE)
        return true;
    // The owner: a window that is never shown and lives as long as the process.
    const xcb_window_t owner = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Two programs started at the same moment must not both find the selection free and both
    // take it: with the server grabbed, asking and taking is one step.
    xcb_grab_server(connection);
    const bool free = ownerOf(connection, selection) == XCB_WINDOW_NONE;
    if (free)
        xcb_set_selection_owner(connection, owner, selection, XCB_CURRENT_TIME);
    xcb_ungrab_server(connection);
    const bool ours = free && ownerOf(connection, selection) == owner;
    if (!ours)
        xcb_destroy_window(connection, owner);
    xcb_flush(connection);
    return ours;
}

}  // namespace platform::linux_desktop
