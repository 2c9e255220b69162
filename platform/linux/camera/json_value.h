#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::gst::json {

struct Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value, std::less<>>;

// A parsed JSON document; the little that reading PipeWire's object dumps needs.
struct Value {
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> data;

    const Value* member(std::string_view key) const;
    std::optional<double> number() const;
    const std::string* string() const;
    const Array* array() const;
    bool isNull() const { return std::holds_alternative<std::nullptr_t>(data); }
};

// The whole of `text` as one JSON value; nothing when it is not valid JSON.
std::optional<Value> parse(std::string_view text);

// Cuts a stream of concatenated top-level JSON arrays and objects into the texts of the complete
// ones.
class StreamSplitter {
public:
    std::vector<std::string> feed(std::string_view chunk);

private:
    std::string pending_;
    int depth_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
};

}  // namespace platform::gst::json
