#pragma once
// Binding of the request's values to a method's parameters, with the protocol's conversions.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/decimal.h"
#include "server/method_table.h"
#include "server/request_body.h"

namespace velmor::server {

// A request the REST interface refuses (status 500 with this message in "error").
class RequestError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The value of one parameter; text, integer or number after its type.
struct ParamValue {
    ParamType type = ParamType::Text;
    std::string text;
    std::int32_t integer = 0;
    text::Decimal number;
};

// Values of path segments after the method name: "true"/"false" booleans, "null", numbers,
// anything else text.
JsonValue segment_value(std::string_view decoded_segment);

// Binds values to the parameters in declared order; In and Var take the next value, Out none;
// a parameter without a value is the empty text or 0. Throws RequestError on too many values
// or a value that does not convert. The values are taken: their texts move into the bound
// parameters (an upload's document is not copied), leaving values with empty texts.
std::vector<ParamValue> bind_parameters(const MethodSpec& method, std::string_view qualified_name,
                                        std::vector<JsonValue>&& values);
std::vector<ParamValue> bind_parameters(const MethodSpec& method, std::string_view qualified_name,
                                        std::vector<JsonValue>& values);

// Conversions of one element (throw RequestError with the conversion's message); to_text of
// a value it may take moves the text out.
std::string to_text(const JsonValue& v);
std::string to_text(JsonValue&& v);
std::int32_t to_integer(const JsonValue& v);
text::Decimal to_number(const JsonValue& v);

}  // namespace velmor::server
