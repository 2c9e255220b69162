/*
 * Checks the JSON reader used on PipeWire dumps. parse() gives an optional Value whose arrays,
 * members, numbers, strings, booleans and nulls are read through accessors; it refuses malformed
 * or overly nested text. StreamSplitter takes text in chunks of any size and returns each complete
 * top-level value once its end has arrived, so concatenated dumps can be parsed one value at a
 * time.
 */
#include "platform/linux/camera/json_value.h"

#include <gtest/gtest.h>

namespace platform::gst::json {
namespace {

TEST(JsonParse, ReadsWhatPipeWireDumpsWrite) {
    // The text mixes nesting, null, a boolean and escapes, including a surrogate pair that must
    // come out as UTF-8 bytes.
    std::optional<Value> value = parse(R"( [ { "id": 42, "type": "PipeWire:Interface:Link",
        "info": { "output-node-id": 36, "state": "active", "error": null, "props": {
        "object.serial": 55, "node.passive": true, "name": "caf\u00e9 \ud83d\ude00 \"q\"\n" } } },
        { "id": 7, "info": null } ] )");
    ASSERT_TRUE(value);
    const Array& objects = *value->array();
    ASSERT_EQ(objects.size(), 2u);
    const Value& info = *objects[0].member("info");
    EXPECT_EQ(objects[0].member("id")->number(), 42);
    EXPECT_EQ(*objects[0].member("type")->string(), "PipeWire:Interface:Link");
    EXPECT_EQ(info.member("output-node-id")->number(), 36);
    EXPECT_TRUE(info.member("error")->isNull());
    EXPECT_EQ(std::get<bool>(info.member("props")->member("node.passive")->data), true);
    EXPECT_EQ(*info.member("props")->member("name")->string(),
              "caf\xc3\xa9 \xf0\x9f\x98\x80 \"q\"\n");
    EXPECT_TRUE(objects[1].member("info")->isNull());
    // member() for an absent key gives a null pointer, which differs from a member that is present
    // and null.
    EXPECT_EQ(objects[1].member("absent"), nullptr);
}

TEST(JsonParse, RefusesWhatIsNotJson) {
    // Each entry fails for its own reason: empty input, trailing commas, a missing colon, two
    // top-level values, an unterminated string, a leading zero, a lone minus, a misspelt literal,
    // an unknown escape, a lone high surrogate, or a raw tab inside a string.
    for (const char* text : {"", "[1,]", "{\"a\" 1}", "[1] [2]", "\"open", "01", "-", "[tru]",
                             "\"\\x\"", "\"\\ud800\"", "{\"a\":1,}", "\"tab\there\""}) {
        EXPECT_FALSE(parse(text)) << text;
    }
    // 1000 opening brackets then 1000 closing ones is well formed, but deeper than the reader
    // accepts.
    std::string deep(1000, '[');
    EXPECT_FALSE(parse(deep + std::string(1000, ']'))) << "nesting is bounded";
}

TEST(JsonStreamSplitter, CutsConcatenatedValuesWhereverTheChunksEnd) {
    // The first value hides brackets and an escaped quote inside a string, and the values are
    // separated by newlines or spaces. A chunk size of 1 splits every token.
    const std::string stream = "[\n {\"s\": \"]\\\"[\"}\n]\n[{\"id\": 1}]  {\"x\": [2]}";
    for (size_t chunk : {1u, 3u, 7u, 100u}) {
        StreamSplitter splitter;
        std::vector<std::string> values;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            for (std::string& value : splitter.feed(std::string_view(stream).substr(at, chunk))) {
                values.push_back(std::move(value));
            }
        }
        ASSERT_EQ(values.size(), 3u) << "chunk " << chunk;
        EXPECT_EQ(*parse(values[0])->array()->at(0).member("s")->string(), "]\"[");
        EXPECT_EQ(values[1], "[{\"id\": 1}]");
        EXPECT_EQ(values[2], "{\"x\": [2]}");
    }
}

}  // namespace
}  // namespace platform::gst::json
