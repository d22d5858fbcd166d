#pragma once
// The local database's scripts (client/sql), embedded into the program at build time.
#include <span>
#include <string_view>

namespace velmor::client {

struct SqlScript {
    std::string_view name;  // file name, e.g. "paso_07.sql"
    std::string_view text;
};

// Every script, in file-name order.
std::span<const SqlScript> sql_scripts();

}  // namespace velmor::client
