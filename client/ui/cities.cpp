/*
 * Reads the city rows into memory in query order, a NULL name becoming empty, and cuts a city's
 * name to its stored length.
 */
#include "client/ui/cities.h"

#include "platform/text/codepage.h"

namespace velmor::client {

std::vector<City> load_cities(db::Transaction& transaction) {
    db::Statement query(transaction, kCiudadesQuery);
    query.open();
    std::vector<City> cities;
    while (query.fetch()) {
        // Columns are taken by position, so kCiudadesQuery must keep their order.
        cities.push_back(City{query.get_text(0).value_or(""), query.get_int64(1),
                              query.get_int64(2), query.get_int64(3)});
    }
    query.close();
    return cities;
}

std::string stored_city_text(const City& city) {
    return text::utf8_prefix(city.CIUDAD, kCiudEstPaisLength);
}

}  // namespace velmor::client
