/*
 * Finds one string value in an XML property list by running GLib's markup parser with callbacks
 * that share a Search record. The callbacks count open elements, and only elements three deep (the
 * entries of the dictionary under the root) change the search. A key entry's text is compared with
 * the wanted key, and a string entry that comes right after a matching key is kept. Any parse
 * error, including one found only at the end of the input, discards what was found.
 */
#include "platform/common/property_list.h"

#include <glib.h>

#include <cstring>
#include <memory>

namespace platform {

namespace {

// Walks the elements of <plist><dict>: a <key> directly in that dictionary names the value element
// that follows it, whatever nests inside other values is passed over.
struct Search {
    explicit Search(const std::string& wanted) : key(wanted) {}

    // A reference to the caller's string, so a Search lives only within one propertyListString
    // call.
    const std::string& key;
    int depth = 0;
    // The dictionary entry being read: a key, the string under the wanted key, or anything else.
    enum class Entry { key, wantedString, other } entry = Entry::other;
    bool keyMatched = false;
    std::string text;
    std::optional<std::string> found;
};

constexpr int dictionaryEntryDepth = 3;  // plist > dict > entry

void startElement(GMarkupParseContext*, const char* name, const char**, const char**, gpointer data,
                  GError**) {
    auto& search = *static_cast<Search*>(data);
    // Depth counts this element too: the root is 1, the dictionary is 2 and its entries are 3.
    if (++search.depth != dictionaryEntryDepth)
        return;
    if (std::strcmp(name, "key") == 0)
        search.entry = Search::Entry::key;
    else if (search.keyMatched && std::strcmp(name, "string") == 0)
        search.entry = Search::Entry::wantedString;
    else
        search.entry = Search::Entry::other;
    // Cleared at every entry, so a matched key reaches only the very next entry: if an integer or
    // a dict follows the key, the key's value is not taken.
    search.keyMatched = false;
    search.text.clear();
}

void endElement(GMarkupParseContext*, const char*, gpointer data, GError**) {
    auto& search = *static_cast<Search*>(data);
    // Post-decrement, so the depth compared is that of the element being closed.
    if (search.depth-- != dictionaryEntryDepth)
        return;
    if (search.entry == Search::Entry::key)
        search.keyMatched = search.text == search.key;
    else if (search.entry == Search::Entry::wantedString)
        search.found = search.text;
}

// Whitespace between entries is at depth 2 and is never collected; text inside a nested child is
// at depth 4 and is skipped.
void text(GMarkupParseContext*, const char* text, gsize length, gpointer data, GError**) {
    auto& search = *static_cast<Search*>(data);
    if (search.depth == dictionaryEntryDepth)
        search.text.append(text, length);
}

}  // namespace

std::optional<std::string> propertyListString(std::string_view propertyList,
                                              const std::string& key) {
    static const GMarkupParser parser{startElement, endElement, text, nullptr, nullptr};
    Search search(key);
    const std::unique_ptr<GMarkupParseContext, void (*)(GMarkupParseContext*)> context(
        g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &search, nullptr),
        g_markup_parse_context_free);
    // end_parse reports input that stops inside an element, which parse alone accepts; both must
    // succeed.
    const bool wellFormed = g_markup_parse_context_parse(context.get(), propertyList.data(),
                                                         gssize(propertyList.size()), nullptr) &&
                            g_markup_parse_context_end_parse(context.get(), nullptr);
    if (!wellFormed)
        return std::nullopt;
    return search.found;
}

}  // namespace platform
