/*
 * Interns atoms, writes and deletes window properties, reads 32-bit properties and asks for
 * selection owners, each on the connection x11Connection() returns, so adoptX11Connection must
 * have run first. Every property and selection name goes through atom(), whose cache means a name
 * costs one round trip to the server for the life of the process. Each read blocks until the
 * server replies, and a missing reply gives an empty or absent result rather than an error.
 */
#include "platform/linux/xcb/x11_properties.h"

#include <cstdlib>
#include <map>

#include "platform/linux/xcb/x11_display.h"

namespace platform::linux_desktop {

xcb_atom_t atom(const std::string& name) {
    // One map for the process: every answer is kept, a failed lookup stored as XCB_ATOM_NONE too,
    // so each name is sent to the server at most once.
    static std::map<std::string, xcb_atom_t> cache;
    if (auto found = cache.find(name); found != cache.end())
        return found->second;
    auto* connection = x11Connection();
    // The 0 asks the server to create the atom when it does not exist yet, so a new name still
    // gets an atom.
    auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    xcb_atom_t value = XCB_ATOM_NONE;
    // No reply (an error or a broken connection) leaves XCB_ATOM_NONE; xcb allocates each reply
    // with malloc, hence std::free.
    if (auto* reply = xcb_intern_atom_reply(connection, cookie, nullptr)) {
        value = reply->atom;
        std::free(reply);
    }
    cache.emplace(name, value);
    return value;
}

void setCardinalProperty(xcb_window_t window, const std::string& name, std::uint32_t value) {
    // Replaces the whole property with a single 32-bit CARDINAL value: format 32, one element.
    xcb_change_property(x11Connection(), XCB_PROP_MODE_REPLACE, window, atom(name),
                        XCB_ATOM_CARDINAL, 32, 1, &value);
}

void setAtomListProperty(xcb_window_t window, const std::string& name,
                         const std::vector<std::string>& values) {
    // Each name is interned in turn, so the property lists the atoms in the order of `values`; two
    // names give an ATOM property of two 32-bit elements.
    std::vector<xcb_atom_t> atoms;
    for (const auto& value : values)
        atoms.push_back(atom(value));
    xcb_change_property(x11Connection(), XCB_PROP_MODE_REPLACE, window, atom(name), XCB_ATOM_ATOM,
                        32, static_cast<std::uint32_t>(atoms.size()), atoms.data());
}

void deleteProperty(xcb_window_t window, const std::string& name) {
    xcb_delete_property(x11Connection(), window, atom(name));
}

std::vector<std::uint32_t> readProperty32(xcb_window_t window, const std::string& name) {
    auto* connection = x11Connection();
    // Offset 0 and length 1024, counted in 32-bit units, reads up to 4096 bytes; any type is
    // accepted, and only the format is checked below.
    auto cookie =
        xcb_get_property(connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    std::vector<std::uint32_t> values;
    if (auto* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            // The value length is in bytes, so dividing by 4 counts the elements: three values are
            // 12 bytes, giving 3.
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    return values;
}

std::optional<xcb_window_t> selectionOwner(const std::string& selection) {
    auto* connection = x11Connection();
    auto cookie = xcb_get_selection_owner(connection, atom(selection));
    // Stays empty both when no reply came and when the owner is None, so claimDesktop reads either
    // as a free selection.
    std::optional<xcb_window_t> owner;
    if (auto* reply = xcb_get_selection_owner_reply(connection, cookie, nullptr)) {
        if (reply->owner != XCB_WINDOW_NONE)
            owner = reply->owner;
        std::free(reply);
    }
    return owner;
}

}  // namespace platform::linux_desktop
