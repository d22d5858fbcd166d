#pragma once
// What the database server gives every area: its clock and new document ids.
#include <cstdint>

#include "platform/db/db.h"
#include "platform/text/dates.h"

namespace velmor::client {

// RDB$DATABASE: the server's date and time.
text::Date server_date(db::Transaction& transaction);
text::DateTime server_timestamp(db::Transaction& transaction);

// KXRUTA_GEN_DOCTO_ID: a new id, in the transaction.
std::int64_t new_docto_id(db::Transaction& transaction);

}  // namespace velmor::client
