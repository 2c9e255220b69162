#include "platform/backend.h"
#include "platform/common/property_list.h"

namespace platform {

// The program's property list, which the build embeds (tavelin_embed_property_list); absent in a
// program that has none.
[[gnu::weak]] extern const char embeddedInfoPlist[];

namespace backend {

std::optional<std::string> infoDictionaryString(const std::string& key) {
    if (embeddedInfoPlist == nullptr)
        return std::nullopt;
    return propertyListString(embeddedInfoPlist, key);
}

}  // namespace backend
}  // namespace platform
