#pragma once
// A city of the new customer and consignee windows' list (tables::ciudades): city, state and
// country.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::client {

struct City {
    std::string CIUDAD;  // "city, state, country"; empty when a part is NULL
    std::optional<std::int64_t> CIUDAD_ID;
    std::optional<std::int64_t> ESTADO_ID;
    std::optional<std::int64_t> PAIS_ID;
};

// The length of CIUD_EST_PAIS of the customers and consignees, shorter than the combined text
// can be.
inline constexpr std::size_t kCiudEstPaisLength = 100;
// The combined text as CIUD_EST_PAIS keeps it: cut to the column.
std::string stored_city_text(const City& city);

}  // namespace velmor::client
