#pragma once
// Pieces shared by the uploads: the agent's row lock, the uploaded document text, new ids,
// first-row lookups, and the exact readings and writings of the document values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "messages/documents/binding.h"
#include "platform/db/db.h"
#include "platform/text/dates.h"
#include "platform/text/decimal.h"

namespace velmor::server {
class Call;
}

namespace velmor::server::uploads {

// Locks the KXRUTA_AGENTES row of the key for the rest of the call's transaction and returns
// its AGENTE_ID; nullopt when no agent has that key. A request that finds the row locked by
// another upload waits for it to end, then reads what that one committed; one that waits
// longer than the call's lock time-out in all throws the busy text. Only one call of an agent
// waits on the row at a time: another call of the agent that would wait too throws the busy
// text at once.
std::optional<std::int32_t> lock_agent(Call& call, std::string_view clave);

// The text of an upload that could not lock its agent's row in time.
std::string agent_busy_message(std::string_view clave);

// "No existe un agente con la clave: " + the key.
std::string unknown_agent_message(std::string_view clave);

// The document text of an upload: base64 of its 8-bit bytes, read as Windows-1252. Decoded
// in the buffer of the base64 text, which it returns.
std::string upload_text(std::string base64);
// The parsed document of an upload's text; it is only read (and written out again), so each
// element keeps its text in itself: the tree takes half the nodes.
documents::XmlDocument upload_document(std::string base64);

// A new row id from GEN_DOCTO_ID.
std::int32_t gen_docto_id(db::Transaction& transaction);

// The first integer of the first row (0 when no row or NULL).
std::int32_t first_int(db::Statement& statement);
// The first text of the first row (empty when no row or NULL).
std::string first_text(db::Statement& statement);

// Readers of document texts; a text that does not convert throws text::ConversionError
// with the conversion's message.
text::Decimal read_amount(std::string_view value);
text::Date read_date(std::string_view value);
text::Time read_time(std::string_view value);

// Shortest plain text of a value: "100", "1250.5", "0".
std::string general_text(const text::Decimal& value);

// The verification reply: "<RespuestaGenerica>" with Mensaje1 and Mensaje2, the others empty.
std::string generic_reply(std::string_view mensaje1, std::string_view mensaje2,
                          std::string_view error = {});

// "Z" + the number in eight digits, zeros in front.
std::string serie_folio(std::string_view serie, std::int64_t number);

}  // namespace velmor::server::uploads
