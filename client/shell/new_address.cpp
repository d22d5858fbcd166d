/*
 * Small helpers for the windows that capture a new customer or consignee.
 */
#include "client/shell/new_address.h"

namespace velmor::client {

SaveOutcome refused(std::string_view message, FormField focus) {
    return {false, std::string(message), focus};
}

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string calle_text(const NewConsigneeFields& fields) {
    // With no interior number, Sol, 12 and Centro give "Sol  12 Centro".
    return fields.NOMBRE_CALLE + " " + fields.NUM_INTERIOR + " " + fields.NUM_EXTERIOR + " " +
           fields.COLONIA;
}

}  // namespace velmor::client
