/*
 * Cuts a city's combined text to the length its column holds.
 */
#include "client/shell/cities.h"

#include "platform/text/codepage.h"

namespace velmor::client {

std::string stored_city_text(const City& city) {
    return text::utf8_prefix(city.CIUDAD, kCiudEstPaisLength);
}

}  // namespace velmor::client
