#include "server/methods_uploads_common.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "messages/documents/respuestas.h"
#include "platform/text/base64.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "server/call.h"

namespace velmor::server::uploads {

namespace {

constexpr std::string_view kLockAgentSql =
    "SELECT AGENTE_ID FROM KXRUTA_AGENTES WHERE CLAVE = :CLAVE WITH LOCK";
constexpr std::string_view kGenDoctoIdSql = "EXECUTE PROCEDURE GEN_DOCTO_ID";
// A waiter whose lock holder committed is told of the conflict; it then locks the committed
// row. Many uploads of one agent in a row can each be ahead of it once.
constexpr int kLockAttempts = 1000;

text::ConversionError not_valid(std::string_view value, std::string_view what) {
    return text::ConversionError("'" + std::string(value) + "' is not a valid " +
                                 std::string(what));
}

std::optional<std::int32_t> lock_row(db::Transaction& transaction, std::string_view clave,
                                     int wait_seconds) {
    db::Statement q = db::Statement::kept(transaction, kLockAgentSql);
    q.set("CLAVE", clave);
    // The engine answers a lock time-out as it answers a holder that committed: by the
    // conflict. A conflict after the whole wait is the time-out; the engine counts the wait
    // on a coarse clock and may answer somewhat before it, hence the margin (at most a
    // second, half of a short wait).
    const std::chrono::milliseconds wait(1000LL * wait_seconds);
    const auto give_up = std::chrono::steady_clock::now() + wait -
                         std::min(wait / 2, std::chrono::milliseconds(1000));
    for (int attempt = 1;; ++attempt) {
        try {
            q.open();
            std::optional<std::int32_t> id;
            if (q.fetch()) {
                id = q.get_int32(0).value_or(0);
            }
            q.close();
            return id;
        } catch (const db::Error& e) {
            if (!e.is_concurrency_conflict() || attempt >= kLockAttempts) {
                throw;
            }
            if (std::chrono::steady_clock::now() >= give_up) {
                throw std::runtime_error(agent_busy_message(clave));
            }
            q.close();
        }
    }
}

}  // namespace

std::optional<std::int32_t> lock_agent(Call& call, std::string_view clave) {
    const auto turn = call.agent_waits().enter(clave);
    if (!turn) {
        throw std::runtime_error(agent_busy_message(clave));
    }
    return lock_row(call.transaction(), clave, call.limits().lock_timeout);
}

std::string agent_busy_message(std::string_view clave) {
    return "El agente " + std::string(clave) +
           " está bloqueado por otra operación en la base de datos. Intente más tarde.";
}

std::string unknown_agent_message(std::string_view clave) {
    return "No existe un agente con la clave: " + std::string(clave);
}

std::string upload_text(std::string base64) {
    text::base64_decode_in_place(base64);
    text::cp1252_to_utf8_in_place(base64);
    // The document lives as long as its tree: without the quarter the base64 text took more.
    base64.shrink_to_fit();
    return base64;
}

documents::XmlDocument upload_document(std::string base64) {
    return documents::XmlDocument(upload_text(std::move(base64)), documents::TextForm::kInElement);
}

std::int32_t gen_docto_id(db::Transaction& transaction) {
    db::Statement q = db::Statement::kept(transaction, kGenDoctoIdSql);
    q.execute();
    return q.get_int32(0).value_or(0);
}

std::int32_t first_int(db::Statement& statement) {
    statement.open();
    std::int32_t value = 0;
    if (statement.fetch()) {
        value = statement.get_int32(0).value_or(0);
    }
    statement.close();
    return value;
}

std::string first_text(db::Statement& statement) {
    statement.open();
    std::string value;
    if (statement.fetch()) {
        value = statement.get_text(0).value_or("");
    }
    statement.close();
    return value;
}

text::Decimal read_amount(std::string_view value) {
    // Plain decimal texts only: a thousands separator does not convert.
    if (value.find(',') != std::string_view::npos) {
        throw not_valid(value, "floating point value");
    }
    const auto d = text::Decimal::parse(value);
    if (!d) {
        throw not_valid(value, "floating point value");
    }
    return *d;
}

text::Date read_date(std::string_view value) {
    const auto d = text::parse_ddmmyyyy(value);
    if (!d) {
        throw not_valid(value, "date");
    }
    return *d;
}

text::Time read_time(std::string_view value) {
    auto t = text::parse_hhmmss(value);
    if (!t) {
        t = text::parse_hhmmss(std::string(value) + ":00");
    }
    if (!t) {
        throw not_valid(value, "time");
    }
    return *t;
}

std::string general_text(const text::Decimal& value) {
    std::string s = value.to_string();
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    return s == "-0" ? "0" : s;
}

std::string generic_reply(std::string_view mensaje1, std::string_view mensaje2,
                          std::string_view error) {
    auto doc =
        documents::XmlDocument::with_root("RespuestaGenerica", documents::Declaration::kWithout);
    const auto reply = documents::GetRespuestaGenerica(doc);
    reply.Set_Mensaje1(mensaje1);
    reply.Set_Mensaje2(mensaje2);
    reply.Set_Mensaje3("");
    reply.Set_Mensaje4("");
    reply.Set_Error(error);
    return doc.GetXML();
}

std::string serie_folio(std::string_view serie, std::int64_t number) {
    std::string digits = text::format_int(number);
    if (digits.size() < 8) {
        digits.insert(0, 8 - digits.size(), '0');
    }
    return std::string(serie) + digits;
}

}  // namespace velmor::server::uploads
