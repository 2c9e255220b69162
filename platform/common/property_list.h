#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The string stored under `key` in the top-level dictionary of an XML property list; none when
// the key is missing, holds another kind of value, or the text is not a well-formed list.
std::optional<std::string> propertyListString(std::string_view propertyList,
                                              const std::string& key);

}  // namespace platform
