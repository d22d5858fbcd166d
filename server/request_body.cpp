/*
 * Turns the bytes of a request body into a tree of JsonValue by recursive descent. Both public
 * functions build a Reader for one parse and call document(), which goes through value() to
 * string(), number() or, for objects and arrays, back to value(). These methods share the cursor
 * pos_: each starts where the last one stopped, so the order of calls is the grammar. A nullopt
 * from a nested value is handed up unchanged and ends the parse, with no partial result.
 * body_values then decides whether the tree is a wrapper around the values or a value itself.
 */
#include "server/request_body.h"

#include "platform/text/codepage.h"

namespace velmor::server {

namespace {

// Reads JSON text; strings of Windows-1252 bytes are converted to UTF-8 as they are taken out
// (outside strings JSON is ASCII), so the body is never copied as a whole.
class Reader {
  public:
    // The choice affects only how raw string bytes are copied out. Finding quotes and backslashes
    // works bytewise in both, because UTF-8 uses no byte below 0x80 inside a multi-byte character.
    enum class Bytes { Utf8, Cp1252 };
    Reader(std::string_view s, Bytes bytes) : s_(s), bytes_(bytes) {}

    // The text must end after the value and its blanks. For "1 2" the value ends at position 1,
    // the blank moves pos_ to 2, and 2 is not the size 3, so the result is nullopt.
    std::optional<JsonValue> document() {
        auto v = value(0);
        skip_blanks();
        if (!v || pos_ != s_.size()) {
            return std::nullopt;
        }
        return v;
    }

  private:
    // Bounds the recursion of value(), and with it the stack that a deeply nested body can use.
    // The outermost value has depth 0, so depth 200 is still read and 201 is refused.
    static constexpr int kMaxDepth = 200;

    void skip_blanks() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) {
            ++pos_;
        }
    }
    // Blanks stay consumed even when c is not there, so a caller can try ',' and then the closing
    // bracket without skipping blanks again.
    bool take(char c) {
        skip_blanks();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Does not look at what follows the word. In "truex" the word is taken and the x then fails in
    // the caller, which expects a comma, a bracket or the end.
    bool word(std::string_view w) {
        if (s_.substr(pos_, w.size()) == w) {
            pos_ += w.size();
            return true;
        }
        return false;
    }

    std::optional<JsonValue> value(int depth) {
        if (depth > kMaxDepth) {
            return std::nullopt;
        }
        skip_blanks();
        if (pos_ >= s_.size()) {
            return std::nullopt;
        }
        JsonValue v;
        const char c = s_[pos_];
        if (c == '{') {
            ++pos_;
            v.kind = JsonValue::Kind::Object;
            // The empty object needs its own exit, because the loop demands a key after the brace
            // and after each comma. That is also why {"a":1,} fails: string() finds '}' where a
            // quote must be.
            if (take('}')) {
                return v;
            }
            do {
                skip_blanks();
                auto key = string();
                if (!key || !take(':')) {
                    return std::nullopt;
                }
                auto member = value(depth + 1);
                if (!member) {
                    return std::nullopt;
                }
                // A repeated key is kept as a further member, in the order sent; nothing is merged
                // or overwritten.
                v.members.emplace_back(std::move(*key), std::move(*member));
            } while (take(','));
            return take('}') ? std::optional(std::move(v)) : std::nullopt;
        }
        if (c == '[') {
            ++pos_;
            v.kind = JsonValue::Kind::Array;
            if (take(']')) {
                return v;
            }
            do {
                auto item = value(depth + 1);
                if (!item) {
                    return std::nullopt;
                }
                v.items.push_back(std::move(*item));
            } while (take(','));
            return take(']') ? std::optional(std::move(v)) : std::nullopt;
        }
        if (c == '"') {
            auto text = string();
            if (!text) {
                return std::nullopt;
            }
            v.kind = JsonValue::Kind::String;
            v.text = std::move(*text);
            return v;
        }
        if (word("true") || word("false")) {
            v.kind = JsonValue::Kind::Bool;
            // pos_ is already past the word, so pos_ - 2 is its last letter but one: 'u' in
            // "true", 's' in "false".
            v.text = s_[pos_ - 2] == 'u' ? "true" : "false";
            return v;
        }
        if (word("null")) {
            // A new JsonValue already has kind Null, so there is nothing to set.
            return v;
        }
        // What is left must be a number; a stray byte such as ']' after "[1," fails there for lack
        // of a digit.
        return number();
    }

    // Checks the shape and keeps the literal as text, so no digits are lost to rounding and "12.0"
    // stays "12.0". The sign, the point and the exponent each need a digit after them: "-", "1."
    // and "1e+" give nullopt.
    std::optional<JsonValue> number() {
        const std::size_t start = pos_;
        auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
                ++pos_;
            }
            return pos_ > from;
        };
        if (pos_ < s_.size() && s_[pos_] == '-') {
            ++pos_;
        }
        if (!digits()) {
            return std::nullopt;
        }
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (!digits()) {
                return std::nullopt;
            }
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) {
                ++pos_;
            }
            if (!digits()) {
                return std::nullopt;
            }
        }
        JsonValue v;
        v.kind = JsonValue::Kind::Number;
        v.text = std::string(s_.substr(start, pos_ - start));
        return v;
    }

    // Each digit shifts the earlier ones up by four bits: "00e9" goes 0, 0, 0xE, 0xE9. On a bad
    // digit pos_ has already moved, so a caller that wants to go on must restore it.
    std::optional<unsigned> hex4() {
        if (pos_ + 4 > s_.size()) {
            return std::nullopt;
        }
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                v |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                v |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return v;
    }

    void append(std::string& out, std::string_view bytes) const {
        if (bytes_ == Bytes::Cp1252) {
            text::append_cp1252_as_utf8(out, bytes);
        } else {
            out.append(bytes);
        }
    }

    // Room for the string literal at pos_ once converted: a byte for each of its bytes up to
    // the closing quote, three for a Windows-1252 byte outside ASCII.
    std::size_t literal_room() const {
        // Three is the longest UTF-8 form of a Windows-1252 character: byte 0x80, the euro sign,
        // becomes E2 82 AC.
        const std::size_t high = bytes_ == Bytes::Cp1252 ? 3 : 1;
        std::size_t room = 0;
        for (std::size_t i = pos_ + 1; i < s_.size() && s_[i] != '"'; ++i) {
            if (s_[i] == '\\' && i + 1 < s_.size()) {
                ++i;  // the escaped byte ends nothing
                ++room;
            }
            room += static_cast<unsigned char>(s_[i]) >= 0x80 ? high : 1;
        }
        return room;
    }

    // A string literal at pos_. Control characters pass as they are; an escape the standard
    // does not know keeps its backslash.
    std::optional<std::string> string() {
        if (pos_ >= s_.size() || s_[pos_] != '"') {
            return std::nullopt;
        }
        std::string out;
        out.reserve(literal_room());
        ++pos_;
        while (pos_ < s_.size()) {
            // Plain text is copied in whole runs up to the next quote or backslash. Finding
            // neither means the literal is never closed.
            const std::size_t run = s_.find_first_of("\"\\", pos_);
            if (run == s_.npos) {
                return std::nullopt;
            }
            append(out, s_.substr(pos_, run - pos_));
            pos_ = run + 1;
            if (s_[run] == '"') {
                return out;
            }
            if (pos_ >= s_.size()) {
                return std::nullopt;
            }
            const char e = s_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    auto cp = hex4();
                    if (!cp) {
                        return std::nullopt;
                    }
                    char32_t code = *cp;
                    if (code >= 0xD800 && code <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
                        const std::size_t back = pos_;
                        pos_ += 2;
                        auto low = hex4();
                        if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                        } else {
                            pos_ = back;
                        }
                    }
                    // Half of a pair has no valid UTF-8 form, so the replacement character stands
                    // in for it.
                    if (code >= 0xD800 && code <= 0xDFFF) {
                        code = 0xFFFD;
                    }
                    text::append_utf8(out, code);
                    break;
                }
                default:
                    out += '\\';
                    // The byte goes through append() because it may lie outside ASCII and need
                    // converting. In UTF-8 mode the remaining bytes of such a character follow
                    // with the next run.
                    append(out, s_.substr(pos_ - 1, 1));
            }
        }
        return std::nullopt;
    }

    std::string_view s_;
    Bytes bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<JsonValue> parse_json(std::string_view utf8) {
    return Reader(utf8, Reader::Bytes::Utf8).document();
}

std::optional<std::vector<JsonValue>> body_values(std::string_view body_bytes) {
    std::vector<JsonValue> values;
    // Handled before parsing, since the Reader gives nullopt for empty text and the call would
    // count as malformed.
    if (body_bytes.empty()) {
        return values;
    }
    auto doc = Reader(body_bytes, Reader::Bytes::Cp1252).document();
    if (!doc) {
        return std::nullopt;
    }
    // Only an object with this single member, holding an array, is a wrapper. {"_parameters":
    // "ABC"}, or one with a second member, is passed on as one Object value.
    if (doc->kind == JsonValue::Kind::Object && doc->members.size() == 1 &&
        doc->members[0].first == "_parameters" &&
        doc->members[0].second.kind == JsonValue::Kind::Array) {
        return std::move(doc->members[0].second.items);
    }
    values.push_back(std::move(*doc));
    return values;
}

}  // namespace velmor::server
