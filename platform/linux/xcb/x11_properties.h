#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Atoms and window properties on the program's X connection.
namespace platform::linux_desktop {

xcb_atom_t atom(const std::string& name);

void setCardinalProperty(xcb_window_t window, const std::string& name, std::uint32_t value);
void setAtomListProperty(xcb_window_t window, const std::string& name,
                         const std::vector<std::string>& values);
void deleteProperty(xcb_window_t window, const std::string& name);
// The 32-bit values of the property, empty when it is missing or of another format.
std::vector<std::uint32_t> readProperty32(xcb_window_t window, const std::string& name);
std::optional<xcb_window_t> selectionOwner(const std::string& selection);

}  // namespace platform::linux_desktop
