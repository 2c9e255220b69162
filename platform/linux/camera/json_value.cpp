/*
 * Parses JSON text into Value trees and splits a byte stream into complete top-level documents.
 * The Value accessors return null or nullopt when the held alternative is of another kind, so
 * lookups can be chained and checked once at the end. Parser is a recursive descent with a single
 * cursor over a string view, and the first error fails the whole document. StreamSplitter keeps
 * its partial text, nesting depth and string state between calls, so a document may arrive in any
 * number of chunks.
 */
#include "platform/linux/camera/json_value.h"

#include <cctype>
#include <charconv>

namespace platform::gst::json {

// A missing key and a value that is not an object both give null.
const Value* Value::member(std::string_view key) const {
    const auto* object = std::get_if<Object>(&data);
    if (!object) {
        return nullptr;
    }
    auto found = object->find(key);
    return found == object->end() ? nullptr : &found->second;
}

std::optional<double> Value::number() const {
    const auto* value = std::get_if<double>(&data);
    return value ? std::optional<double>(*value) : std::nullopt;
}

const std::string* Value::string() const {
    return std::get_if<std::string>(&data);
}

const Array* Value::array() const {
    return std::get_if<Array>(&data);
}

namespace {

// Containers nested deeper than this are refused rather than risking the stack.
constexpr int maxDepth = 64;

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Trailing whitespace is allowed, but any other text after the value fails the document: "1 2"
    // gives nothing.
    std::optional<Value> document() {
        std::optional<Value> value = parseValue(0);
        skipSpace();
        if (!value || position_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    std::optional<Value> parseValue(int depth) {
        skipSpace();
        // depth counts the enclosing containers, so 65 nested arrays parse only if the innermost
        // one is empty; its elements would be at depth 65.
        if (position_ >= text_.size() || depth > maxDepth) {
            return std::nullopt;
        }
        char c = text_[position_];
        if (c == '{') {
            return parseObject(depth);
        }
        if (c == '[') {
            return parseArray(depth);
        }
        if (c == '"') {
            std::optional<std::string> text = parseString();
            return text ? std::optional<Value>(Value{std::move(*text)}) : std::nullopt;
        }
        if (consume("true")) {
            return Value{true};
        }
        if (consume("false")) {
            return Value{false};
        }
        if (consume("null")) {
            return Value{nullptr};
        }
        // Anything else, a misspelt literal included, falls to the number parser, which fails
        // unless it finds a digit or '-'.
        return parseNumber();
    }

    std::optional<Value> parseObject(int depth) {
        ++position_;
        Object object;
        skipSpace();
        if (consume("}")) {
            return Value{std::move(object)};
        }
        // A trailing comma fails: after ',' the key parse finds '}' instead of a quote.
        while (true) {
            skipSpace();
            std::optional<std::string> key = parseString();
            skipSpace();
            if (!key || !consume(":")) {
                return std::nullopt;
            }
            std::optional<Value> value = parseValue(depth + 1);
            if (!value) {
                return std::nullopt;
            }
            // A repeated key keeps its last value: {"a":1,"a":2} gives a = 2.
            object.insert_or_assign(std::move(*key), std::move(*value));
            skipSpace();
            if (consume("}")) {
                return Value{std::move(object)};
            }
            if (!consume(",")) {
                return std::nullopt;
            }
        }
    }

    std::optional<Value> parseArray(int depth) {
        ++position_;
        Array array;
        skipSpace();
        if (consume("]")) {
            return Value{std::move(array)};
        }
        while (true) {
            // In [1,] the element parse finds ']', falls through to parseNumber and fails.
            std::optional<Value> value = parseValue(depth + 1);
            if (!value) {
                return std::nullopt;
            }
            array.push_back(std::move(*value));
            skipSpace();
            if (consume("]")) {
                return Value{std::move(array)};
            }
            if (!consume(",")) {
                return std::nullopt;
            }
        }
    }

    std::optional<std::string> parseString() {
        if (!consume("\"")) {
            return std::nullopt;
        }
        std::string text;
        while (position_ < text_.size()) {
            char c = text_[position_++];
            if (c == '"') {
                return text;
            }
            // Raw control characters must be escaped; bytes of 0x80 and above pass through
            // unchecked.
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt;
            }
            if (c != '\\') {
                text += c;
                continue;
            }
            if (position_ >= text_.size()) {
                return std::nullopt;
            }
            char escape = text_[position_++];
            switch (escape) {
                case '"':
                case '\\':
                case '/':
                    text += escape;
                    break;
                case 'b':
                    text += '\b';
                    break;
                case 'f':
                    text += '\f';
                    break;
                case 'n':
                    text += '\n';
                    break;
                case 'r':
                    text += '\r';
                    break;
                case 't':
                    text += '\t';
                    break;
                case 'u':
                    if (!appendCodePoint(text)) {
                        return std::nullopt;
                    }
                    break;
                default:
                    return std::nullopt;
            }
        }
        // Text that ends before the closing quote fails.
        return std::nullopt;
    }

    std::optional<unsigned> hex4() {
        // position_ never passes the end of the text, so this subtraction cannot wrap.
        if (text_.size() - position_ < 4) {
            return std::nullopt;
        }
        unsigned value = 0;
        const char* begin = text_.data() + position_;
        // Requiring all four characters to be used refuses a short run such as "12g4".
        auto [end, error] = std::from_chars(begin, begin + 4, value, 16);
        if (error != std::errc() || end != begin + 4) {
            return std::nullopt;
        }
        position_ += 4;
        return value;
    }

    bool appendCodePoint(std::string& text) {
        std::optional<unsigned> unit = hex4();
        if (!unit) {
            return false;
        }
        unsigned code = *unit;
        if (code >= 0xD800 && code < 0xDC00) {
            std::optional<unsigned> low = consume("\\u") ? hex4() : std::nullopt;
            if (!low || *low < 0xDC00 || *low >= 0xE000) {
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
        } else if (code >= 0xDC00 && code < 0xE000) {
            // A low surrogate on its own is refused.
            return false;
        }
        // UTF-8 encoding by size: 0xE9 is below 0x800 and becomes the two bytes 0xC3 0xA9.
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (code >> 18));
            text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
        return true;
    }

    std::optional<Value> parseNumber() {
        size_t start = position_;
        if (position_ < text_.size() && text_[position_] == '-') {
            ++position_;
        }
        if (position_ >= text_.size() ||
            !std::isdigit(static_cast<unsigned char>(text_[position_]))) {
            return std::nullopt;
        }
        // JSON forbids leading zeros, which from_chars would accept.
        if (text_[position_] == '0' && position_ + 1 < text_.size() &&
            std::isdigit(static_cast<unsigned char>(text_[position_ + 1]))) {
            return std::nullopt;
        }
        // Parsing restarts at `start` so the minus sign is included; the cursor moves to the first
        // character that cannot continue the number, and an out-of-range value such as 1e999
        // fails.
        double value = 0;
        auto [end, error] =
            std::from_chars(text_.data() + start, text_.data() + text_.size(), value);
        if (error != std::errc()) {
            return std::nullopt;
        }
        position_ = end - text_.data();
        return Value{value};
    }

    void skipSpace() {
        // Only the four characters JSON counts as whitespace are skipped.
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\n' ||
                                            text_[position_] == '\r' || text_[position_] == '\t')) {
            ++position_;
        }
    }

    bool consume(std::string_view token) {
        // substr stops at the end of the text, so a token longer than what is left compares
        // unequal instead of throwing.
        if (text_.substr(position_, token.size()) != token) {
            return false;
        }
        position_ += token.size();
        return true;
    }

    std::string_view text_;
    size_t position_ = 0;
};

}  // namespace

std::optional<Value> parse(std::string_view text) {
    return Parser(text).document();
}

// Characters build up in pending_ until the bracket that brings depth back to zero, and then the
// whole text is handed out; brackets inside strings do not count, so ["a]"] comes out as one
// document. Only containers end a document: feeding {"a":1} 7 [2] yields {"a":1} and then "7 [2]".
std::vector<std::string> StreamSplitter::feed(std::string_view chunk) {
    std::vector<std::string> complete;
    for (char c : chunk) {
        // Whitespace between documents is dropped so that each returned string starts with its
        // first significant character.
        if (depth_ == 0 && pending_.empty() && (c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
            continue;
        }
        pending_ += c;
        if (inString_) {
            // The character after a backslash is taken literally, so an escaped quote does not end
            // the string.
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                inString_ = false;
            }
            continue;
        }
        if (c == '"') {
            inString_ = true;
        } else if (c == '[' || c == '{') {
            ++depth_;
        } else if (c == ']' || c == '}') {
            // A closing bracket with nothing open discards whatever was pending.
            if (depth_ == 0) {
                pending_.clear();
            } else if (--depth_ == 0) {
                complete.push_back(std::move(pending_));
                pending_.clear();
            }
        }
    }
    return complete;
}

}  // namespace platform::gst::json
