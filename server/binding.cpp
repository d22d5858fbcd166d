/*
 * Turns the JSON values of a request into the typed parameters of a method. bind_parameters pairs
 * values with the In and Var parameters in declared order and picks to_text, to_integer or
 * to_number by the parameter's type. segment_value gives path segments the same JsonValue form, so
 * they pass through the same conversions. A value that does not fit ends in RequestError.
 */
#include "server/binding.h"

#include <utility>

#include "platform/text/numbers.h"

namespace velmor::server {

namespace {

// Names the source type in a conversion message; the callers reach it from their default branches,
// after Null, Bool, Number and String are dealt with.
const char* variant_type(const JsonValue& v) {
    switch (v.kind) {
        case JsonValue::Kind::Object:
            return "JSONObject";
        case JsonValue::Kind::Array:
            return "JSONArray";
        default:
            return "OleStr";
    }
}

}  // namespace

JsonValue segment_value(std::string_view s) {
    JsonValue v;
    if (s == "true" || s == "false") {
        v.kind = JsonValue::Kind::Bool;
        v.text = std::string(s);
    } else if (s == "null") {
        v.kind = JsonValue::Kind::Null;
    } else if (!s.empty() && text::parse_double(s) && s.find_first_of(" \t") == s.npos) {
        // The spelling is kept, so a Text parameter bound to the segment 007 still receives 007
        // and not 7.
        v.kind = JsonValue::Kind::Number;
        v.text = std::string(s);
    } else {
        v.kind = JsonValue::Kind::String;
        v.text = std::string(s);
    }
    return v;
}

std::string to_text(const JsonValue& v) {
    switch (v.kind) {
        case JsonValue::Kind::Null:
            return {};
        case JsonValue::Kind::Bool:
        case JsonValue::Kind::Number:
        case JsonValue::Kind::String:
            return v.text;
        default:
            throw RequestError(text::conversion_error(variant_type(v), "OleStr").what());
    }
}

std::string to_text(JsonValue&& v) {
    // Only a String gives up its buffer; Bool and Number texts are copied by the const overload,
    // which also settles Null and refuses containers.
    if (v.kind == JsonValue::Kind::String) {
        return std::move(v.text);
    }
    return to_text(std::as_const(v));
}

std::int32_t to_integer(const JsonValue& v) {
    switch (v.kind) {
        case JsonValue::Kind::Null:
            return 0;
        case JsonValue::Kind::Bool:
            return v.text == "true" ? 1 : 0;
        case JsonValue::Kind::Number:
        case JsonValue::Kind::String:
            try {
                return text::parse_document_int(v.text);
            } catch (const text::ConversionError& e) {
                // Rethrown with the same message, so callers have one exception type to handle.
                throw RequestError(e.what());
            }
        default:
            throw RequestError(text::conversion_error(variant_type(v), "Integer").what());
    }
}

text::Decimal to_number(const JsonValue& v) {
    switch (v.kind) {
        case JsonValue::Kind::Null:
            return {};
        case JsonValue::Kind::Bool:
            return text::Decimal::from_int(v.text == "true" ? 1 : 0);
        case JsonValue::Kind::Number:
        case JsonValue::Kind::String: {
            // Quoted words count here as well: the String "true" gives 1, just like the Bool.
            if (v.text == "true" || v.text == "false") {
                return text::Decimal::from_int(v.text == "true" ? 1 : 0);
            }
            // Exponent forms of JSON numbers go through the floating-point reader.
            if (auto d = text::Decimal::parse(v.text)) {
                return *d;
            }
            // Only a Number may fall back to floating point; a String that Decimal::parse refuses
            // ends in the conversion error.
            if (auto f = text::parse_double(v.text); f && v.kind == JsonValue::Kind::Number) {
                return text::Decimal::from_double(*f, 6);
            }
            throw RequestError(text::conversion_error("OleStr", "Double").what());
        }
        default:
            throw RequestError(text::conversion_error(variant_type(v), "Double").what());
    }
}

std::vector<ParamValue> bind_parameters(const MethodSpec& method, std::string_view qualified_name,
                                        std::vector<JsonValue>& values) {
    // The cast selects the overload below; without it this function would call itself forever.
    return bind_parameters(method, qualified_name, std::move(values));
}

std::vector<ParamValue> bind_parameters(const MethodSpec& method, std::string_view qualified_name,
                                        std::vector<JsonValue>&& values) {
    const std::size_t inputs = method.input_count();
    // Only a surplus is refused; with too few values the remaining parameters keep the ParamValue
    // defaults.
    if (values.size() > inputs) {
        throw RequestError(
            "Server method " + std::string(qualified_name) + " has only " + std::to_string(inputs) +
            " parameters. Too many arguments actual arguments: " + std::to_string(values.size()) +
            ".");
    }
    std::vector<ParamValue> bound;
    bound.reserve(method.params.size());
    std::size_t next = 0;
    for (const ParamSpec& p : method.params) {
        ParamValue pv;
        pv.type = p.type;
        // An Out parameter uses up no value: for In, Out, Var and the values x, y, the In takes x,
        // the Out keeps its default and the Var takes y.
        if (p.direction != Direction::Out && next < values.size()) {
            JsonValue& v = values[next++];
            switch (p.type) {
                case ParamType::Text:
                    pv.text = to_text(std::move(v));
                    break;
                case ParamType::Integer:
                    pv.integer = to_integer(v);
                    break;
                case ParamType::Number:
                    pv.number = to_number(v);
                    break;
            }
        }
        // Out parameters get an entry too, which keeps the result index for index with
        // method.params, as Call requires.
        bound.push_back(std::move(pv));
    }
    return bound;
}

}  // namespace velmor::server
