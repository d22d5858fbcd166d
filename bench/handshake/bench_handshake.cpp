// Handshake calls per second through the server over loopback (1 and 32 connections), against
// the same queries run directly through platform/db from 32 threads on attachments kept open.
//   bench_handshake [seconds per run]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/rest_client.h"
#include "bench/common/runner.h"
#include "platform/db/db.h"
#include "server/agent_queries.h"
#include "server/call.h"
#include "server/http_front.h"
#include "sql/demo_data.h"
#include "sql/erp_schema.h"

namespace fs = std::filesystem;
using namespace velmor;

namespace {

const std::string kExpected =
    "<RespuestaClaAgente><ClaveAgente>" + std::string(erp::kDemoAgentKey) + "</ClaveAgente>";

double through_server(int port, int connections, std::chrono::duration<double> time) {
    return bench::run_for(connections, time,
                          [port](int) -> bench::CallOnce {
                              auto client = std::make_shared<bench::RestClient>(port);
                              return [client](std::size_t) {
                                  const std::string body = client->call(
                                      "GetClaveAgente", {std::string(erp::kDemoSerial)});
                                  if (body.compare(0, kExpected.size(), kExpected) != 0) {
                                      throw std::runtime_error("unexpected reply: " + body);
                                  }
                                  return true;
                              };
                          })
        .per_second;
}

// The handshake's three queries in a read-only transaction, as the server runs them.
void direct_handshake(db::Attachment& attachment) {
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
        q.set("SERIE_PEDIDO", serie + (serie.size() <= 2 ? "0%" : "%"));
        q.open();
        q.fetch();
    }
    {
        db::Statement q(tr, server::kDepositsSql);
        q.open();
        q.fetch();
    }
    tr.rollback();
}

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
    const std::chrono::duration<double> time(seconds > 0 ? seconds : 3.0);
    const fs::path folder =
        fs::temp_directory_path() / ("velmor-bench-handshake-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string database = (folder / "EMPRESA.FDB").string();
    {
        db::Attachment a = erp::create_company_database(database);
        erp::fill_demo_data(a);
    }
    std::ofstream(folder / "Conexion.ini", std::ios::binary)
        << "[CONEXION]\r\nLR=L\r\nDATOS=" << folder.string()
        << "/\r\nEMPRESA=EMPRESA.FDB\r\nUSUARIO=SYSDBA\r\nPASSWD=bWFzdGVya2V5\r\n";

    double server1 = 0, server32 = 0, direct32 = 0;
    {
        server::ServerContext context(folder);
        server::HttpFront front(context);
        if (!front.bind("127.0.0.1", 0)) {
            std::fprintf(stderr, "bench_handshake: no free port\n");
            return 1;
        }
        front.start();
        through_server(front.port(), 1, std::chrono::milliseconds(300));  // warm the pool
        server1 = through_server(front.port(), 1, time);
        server32 = through_server(front.port(), 32, time);
        front.stop();
    }
    direct32 = direct(database, 32, time);

    std::printf("handshake through the server, 1 connection:   %10.0f calls/s\n", server1);
    std::printf("handshake through the server, 32 connections: %10.0f calls/s\n", server32);
    std::printf("same queries direct, 32 threads:              %10.0f calls/s\n", direct32);
    std::printf("ratio server / direct at 32:                  %10.2f\n", server32 / direct32);
    fs::remove_all(folder);
    return 0;
}
