#pragma once
// Fixture of the upload tests: the server over a demo company, the client's base64 of a
// document, and readers of the company database.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/db/db.h"
#include "platform/text/decimal.h"
#include "testing/server.h"

namespace velmor::server::testing {

using namespace velmor::testkit;

// Base64 of the document text's Windows-1252 bytes, as the client sends an upload.
std::string upload_param(std::string_view xml);

// A value bound to a lookup statement.
using SqlValue = std::variant<std::string, std::int32_t>;

// The first column of the first row in a database of the test's own, as text (nullopt: no row
// or NULL).
std::optional<std::string> scalar_in(db::Attachment& db, std::string_view sql,
                                     const std::vector<SqlValue>& values = {});

// Sends until the reply does not tell the agent is busy, as the agent sends again later: only one
// call of an agent waits on its row in a server process, the others are told at once.
std::string until_not_busy(std::string_view clave, const std::function<Reply()>& send);

class UploadsTest : public ServerTest {
  protected:
    static void SetUpTestSuite();

    static Reply post(std::string_view method, const std::vector<std::string>& params) {
        return server().call(method, params);
    }
    // The first column of the first row, as text (nullopt: no row or NULL).
    static std::optional<std::string> scalar(std::string_view sql,
                                             const std::vector<SqlValue>& values = {});
    static std::int64_t count(std::string_view sql, const std::vector<SqlValue>& values = {});
    static std::int32_t id(std::string_view sql, const std::vector<SqlValue>& values = {});
    static void execute(std::string_view sql, const std::vector<SqlValue>& values = {});

    // The demo agent "A1" and some of its company's rows.
    static inline std::string agent = "A1";
    static inline std::int32_t agent_id = 0;
};

// A money text as the database writes a NUMERIC(15,2) column.
inline std::string cents(std::string_view amount) {
    return text::Decimal::parse_or_throw(amount).rescaled(2).to_string();
}

}  // namespace velmor::server::testing
