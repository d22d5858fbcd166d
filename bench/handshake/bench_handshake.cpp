// Handshake calls per second through the server over loopback (1 and 32 connections), against
// the same queries run directly through platform/db from 32 threads on attachments kept open.
//   bench_handshake [seconds per run]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/handshake.h"
#include "bench/common/runner.h"
#include "platform/db/db.h"
#include "server/agent_queries.h"
#include "server/call.h"
#include "server/http_front.h"
#include "sql/demo_data.h"
#include "sql/erp_schema.h"
#include "testing/rest_client.h"
#include "testing/server.h"

using namespace velmor;

namespace {

// Gives each connection a client of its own, built once in the outer lambda, so the timed inner
// lambda covers just the call and the check of its reply. The shared pointer keeps the client
// alive after the outer lambda has returned.
double through_server(int port, int connections, std::chrono::duration<double> time) {
    return bench::run_for(connections, time,
                          [port](int) -> bench::CallOnce {
                              auto client = std::make_shared<testkit::RestClient>(port);
                              return [client](std::size_t) {
                                  const std::string body = client->call(
                                      bench::kHandshakeMethod, {std::string(erp::kDemoSerial)});
                                  // A reply for another agent, or an error text, throws instead of
                                  // being counted as a fast call.
                                  if (!bench::is_handshake_of(body, erp::kDemoAgentKey)) {
                                      throw std::runtime_error("unexpected reply: " + body);
                                  }
                                  return true;
                              };
                          })
        .per_second;
}

// The handshake's three queries in a read-only transaction, as the server runs them.
void direct_handshake(db::Attachment& attachment) {
    // Declared before the statements, which each live in a block of their own, so they are gone
    // before the rollback ends the transaction they use.
    db::Transaction tr(attachment, db::TransactionOptions().set_read_only());
    std::string serie;
    {
        db::Statement q(tr, server::kAgentSql);
        q.set("NUMERO_SERIE", erp::kDemoSerial);
        q.open();
        if (!q.fetch()) {
            throw std::runtime_error("demo agent missing");
        }
        serie = q.get_text(1).value_or("");
    }
    {
        db::Statement q(tr, server::kMaxFolioSql);
        // A series of one or two bytes gets a zero before the wildcard: "A1" becomes "A10%", while
        // "ABC" becomes "ABC%". A null series was read as empty and gives "0%".
        q.set("SERIE_PEDIDO", serie + (serie.size() <= 2 ? "0%" : "%"));
        q.open();
        // No row is a valid outcome here, unlike in the agent query, so the result is not checked.
        q.fetch();
    }
    {
        db::Statement q(tr, server::kDepositsSql);
        q.open();
        q.fetch();
    }
    tr.rollback();
}

// Attaches once per thread in the outer lambda, which keeps the cost of attaching out of the
// repeated calls.
double direct(const std::string& database, int threads, std::chrono::duration<double> time) {
    return bench::run_for(threads, time,
                          [&database](int) -> bench::CallOnce {
                              auto attachment = std::make_shared<db::Attachment>(
                                  db::Attachment::attach(database));
                              return [attachment](std::size_t) {
                                  direct_handshake(*attachment);
                                  return true;
                              };
                          })
        .per_second;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    // atof returns 0 for text that is not a number, so "abc", "0" and "-5" all fall back to 3
    // seconds.
    const std::chrono::duration<double> time(seconds > 0 ? seconds : 3.0);
    testkit::ServerHarness server(
        {.tag = "bench-handshake", .demo = erp::DemoSize{}});
    server.db().detach();
    const std::string database = server.database().string();

    through_server(server.port(), 1, std::chrono::milliseconds(300));  // warm the pool
    const double server1 = through_server(server.port(), 1, time);
    const double server32 = through_server(server.port(), 32, time);
    // Stopped before the direct run, so that the server does not compete with it for the machine.
    server.stop();
    const double direct32 = direct(database, 32, time);

    std::printf("handshake through the server, 1 connection:   %10.0f calls/s\n", server1);
    std::printf("handshake through the server, 32 connections: %10.0f calls/s\n", server32);
    std::printf("same queries direct, 32 threads:              %10.0f calls/s\n", direct32);
    // Both figures come from 32 callers: 8000 calls/s through the server against 10000 direct
    // would print 0.80.
    std::printf("ratio server / direct at 32:                  %10.2f\n", server32 / direct32);
    return 0;
}
