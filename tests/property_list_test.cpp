/*
 * Checks propertyListString against a table of cases. Each case's body is appended to the same XML
 * prolog and then asked for the key "K". The expected value is either the string that must be read
 * or nullopt when the lookup must fail.
 */
#include "platform/common/property_list.h"

#include <gtest/gtest.h>

namespace {

// Every case's text starts with this shared prolog and doctype, so each row only spells out its
// plist element.
constexpr const char* header =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
)";

struct Case {
    const char* what;
    const char* body;
    std::optional<std::string> expected;
};

TEST(PropertyListTest, ReadsTheStringUnderAKeyOfTheTopDictionary) {
    // These rows show how a match is chosen. A string whose text equals the key is not taken as a
    // key, a K inside a nested dictionary is passed over, and a later top-level K is still found.
    // Unclosed or unterminated elements give nullopt rather than a partial value.
    const Case cases[] = {
        {"plain", "<plist><dict><key>K</key><string>value</string></dict></plist>", "value"},
        {"entities and spacing",
         "<plist>\n <dict>\n  <key>A</key>\n  <true/>\n  <key>K</key>\n  "
         "<string>Tom &amp; &lt;Jerry&gt; &quot;x&quot; &apos;y&apos;</string>\n </dict>\n</plist>",
         "Tom & <Jerry> \"x\" 'y'"},
        {"empty string", "<plist><dict><key>K</key><string/></dict></plist>", ""},
        {"missing", "<plist><dict><key>A</key><string>a</string></dict></plist>", std::nullopt},
        {"not a string", "<plist><dict><key>K</key><integer>3</integer></dict></plist>",
         std::nullopt},
        {"key text as a value",
         "<plist><dict><key>A</key><string>K</string><key>B</key><string>b</string></dict></plist>",
         std::nullopt},
        {"only in a nested dictionary",
         "<plist><dict><key>A</key><dict><key>K</key><string>inner</string></dict>"
         "<key>B</key><string>b</string></dict></plist>",
         std::nullopt},
        {"nested before the top-level key",
         "<plist><dict><key>A</key><dict><key>K</key><string>inner</string></dict>"
         "<key>K</key><string>outer</string></dict></plist>",
         "outer"},
        {"malformed", "<plist><dict><key>K</key><string>value</dict></plist>", std::nullopt},
        {"truncated", "<plist><dict><key>K</key><string>value</string>", std::nullopt},
    };
    for (const Case& c : cases) {
        // Streaming c.what makes a failing row name its case, because all rows share this one
        // assertion.
        EXPECT_EQ(platform::propertyListString(std::string(header) + c.body, "K"), c.expected)
            << c.what;
    }
}

}  // namespace
