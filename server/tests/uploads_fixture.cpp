/*
 * Prepares the demo company once per suite and gives upload tests direct access to the database
 * beside the calls they send. id, count and scalar are layers over scalar_in, which reads one
 * value in a new transaction, so it sees what the server has committed before. Changes go through
 * execute, which commits them at once.
 */
#include "server/tests/uploads_fixture.h"

#include <chrono>
#include <thread>
#include <variant>

#include "client/cipher/cipher.h"
#include "platform/text/codepage.h"
#include "server/methods_uploads_common.h"
#include "sql/demo_data.h"

namespace velmor::server::testing {

namespace {

void bind(db::Statement& st, const std::vector<SqlValue>& values) {
    // Parameters count from 0, and std::visit picks the set overload for the type each value
    // holds.
    for (unsigned i = 0; i < values.size(); ++i) {
        std::visit([&](const auto& v) { st.set(i, v); }, values[i]);
    }
}

}  // namespace

std::string upload_param(std::string_view xml) {
    // Encoded as Windows-1252 first, so "ó" travels as one byte and not two. The line breaks are
    // then removed to give one unbroken parameter.
    std::string b64 = cipher::CodificaBase64(text::utf8_to_cp1252(xml));
    std::erase(b64, '\r');
    std::erase(b64, '\n');
    return b64;
}

std::optional<std::string> scalar_in(db::Attachment& db, std::string_view sql,
                                     const std::vector<SqlValue>& values) {
    db::Transaction tr(db);
    db::Statement st(tr, sql);
    bind(st, values);
    st.open();
    // A missing row gives nullopt, which count() and id() turn into 0.
    return st.fetch() ? st.get_text(0) : std::nullopt;
}

std::string until_not_busy(std::string_view clave, const std::function<Reply()>& send) {
    const std::string busy = server::uploads::agent_busy_message(clave);
    std::string body;
    // Waits about 10 seconds at most (500 times 20 ms) plus the calls themselves, then returns the
    // last busy reply.
    for (int i = 0; i < 500; ++i) {
        body = send().body;
        if (body.find(busy) == std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return body;
}

void UploadsTest::SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    erp::fill_demo_data(server().db(),
                        erp::DemoSize{}.set_articles(60).set_customers(12).set_agents(2));
    // Read after the demo data is filled, since that creates the agents.
    agent_id = id("SELECT AGENTE_ID FROM KXRUTA_AGENTES WHERE CLAVE = ?", {agent});
}

std::optional<std::string> UploadsTest::scalar(std::string_view sql,
                                               const std::vector<SqlValue>& values) {
    return scalar_in(server().db(), sql, values);
}

std::int64_t UploadsTest::count(std::string_view sql, const std::vector<SqlValue>& values) {
    return std::stoll(scalar(sql, values).value_or("0"));
}

std::int32_t UploadsTest::id(std::string_view sql, const std::vector<SqlValue>& values) {
    return static_cast<std::int32_t>(count(sql, values));
}

void UploadsTest::execute(std::string_view sql, const std::vector<SqlValue>& values) {
    db::Transaction tr(server().db());
    db::Statement st(tr, sql);
    bind(st, values);
    st.execute();
    tr.commit();
}

}  // namespace velmor::server::testing
