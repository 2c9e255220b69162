#include <string>
#include <string_view>

#include "platform/backend.h"

namespace platform {

// The program's property list, which the build embeds (tavelin_embed_property_list); absent in a
// program that has none.
[[gnu::weak]] extern const char embeddedInfoPlist[];

namespace {

std::string unescapeXml(std::string_view text) {
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : entities) {
            if (text.substr(i, entity.size()) == entity) {
                out += character;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

}  // namespace

namespace backend {

std::optional<std::string> infoDictionaryString(const std::string& key) {
    if (embeddedInfoPlist == nullptr)
        return std::nullopt;
    const std::string_view plist = embeddedInfoPlist;
    const std::string keyElement = "<key>" + key + "</key>";
    const auto keyAt = plist.find(keyElement);
    if (keyAt == std::string_view::npos)
        return std::nullopt;
    const auto valueAt = plist.find_first_not_of(" \t\r\n", keyAt + keyElement.size());
    constexpr std::string_view open = "<string>", close = "</string>";
    if (valueAt == std::string_view::npos || plist.substr(valueAt, open.size()) != open) {
        return std::nullopt;
    }
    const auto end = plist.find(close, valueAt + open.size());
    if (end == std::string_view::npos)
        return std::nullopt;
    return unescapeXml(plist.substr(valueAt + open.size(), end - valueAt - open.size()));
}

}  // namespace backend
}  // namespace platform
