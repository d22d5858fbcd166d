#pragma once
// The request body as the agents' client sends it: JSON read from its 8-bit bytes, lenient
// where that client is sloppy (raw control characters inside strings, unknown escapes kept).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messages/documents/text_forms.h"

namespace velmor::server {

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text;  // String: the value (UTF-8); Number: the literal; Bool: "true"/"false"
    std::vector<JsonValue> items;                            // Array
    std::vector<std::pair<std::string, JsonValue>> members;  // Object, in order
};

// Parses one JSON value (UTF-8 text) with blanks around it; nullopt when it is not JSON.
std::optional<JsonValue> parse_json(std::string_view utf8);

// The call's values from the body bytes: none for an empty body; the elements of the array
// of {"_parameters": [...]}; any other value as one element. nullopt when not JSON.
std::optional<std::vector<JsonValue>> body_values(std::string_view body_bytes);

// JSON string literal of a UTF-8 text, quotes included.
using documents::json_quote;

}  // namespace velmor::server
