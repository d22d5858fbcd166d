// Upload memory: the peak memory an order upload costs over the size of its body, for bodies of
// about 1, 10 and 50 MB; each size with an unknown agent key and with the demo agent, which
// stores the orders. First in process, through the REST entry of the HTTP front over the
// harness's company database: the peak is the rise of this process's resident set (VmHWM,
// reset before each call) above what it held before the call, the body itself not counted.
// Then through the server, API_VelmorRuta over the same database, posted over loopback: the
// rise of the server process's resident set, the body it receives counted.
//
// Usage: bench_upload_memory [--sizes 1,10,50]

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/cipher/cipher.h"
#include "messages/documents/pedidos.h"
#include "platform/text/codepage.h"
#include "platform/text/dates.h"
#include "server/http_front.h"
#include "testing/rest_client.h"
#include "testing/server.h"
#include "testing/temp_database.h"
#include "testing/temp_dir.h"

using namespace velmor;
using Clock = std::chrono::steady_clock;

namespace {

// The client's base64 of a document's Windows-1252 bytes, its line breaks taken out as the
// client's body takes them out.
std::string base64(std::string_view xml) {
    std::string b64 = cipher::CodificaBase64(text::utf8_to_cp1252(xml));
    std::erase(b64, '\r');
    std::erase(b64, '\n');
    return b64;
}

// A field of /proc/<process>/status in bytes.
long status_bytes(std::string_view field, const std::string& process = "self") {
    std::ifstream in("/proc/" + process + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::atol(line.c_str() + field.size() + 1) * 1024L;
        }
    }
    throw std::runtime_error("no " + std::string(field) + " in /proc/self/status");
}

// Gives freed memory back and starts the peak anew at the present resident set.
long reset_peak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_bytes("VmRSS");
}

// The same for the server process (its freed memory stays as its allocator keeps it).
long reset_peak(pid_t pid) {
    const std::string process = std::to_string(pid);
    std::ofstream("/proc/" + process + "/clear_refs") << "5";
    return status_bytes("VmRSS", process);
}

// An order document as the client writes it, of 10-line orders, whose base64 reaches bytes.
std::string order_document(std::size_t bytes, const std::vector<std::int32_t>& customers,
                           const std::vector<std::int32_t>& articles, std::int32_t moneda,
                           int& next_folio) {
    const std::string today = text::format_ddmmyyyy(text::now_local().date);
    auto doc = documents::XmlDocument::with_root("Pedidos");
    const auto pedidos = documents::GetPedidos(doc);
    std::size_t size = 0;
    for (int n = 0; size / 3 * 4 < bytes; ++n) {
        const auto pedido = pedidos.Add();
        const auto enc = pedido.Get_Enc();
        char folio[16];
        std::snprintf(folio, sizeof folio, "M%08d", next_folio++);
        enc.Set_PedidoId(n + 1);
        enc.Set_Fecha(today);
        enc.Set_Folio(folio);
        enc.Set_ClienteId(customers[static_cast<std::size_t>(n) % customers.size()]);
        enc.Set_OrdenCompra("");
        enc.Set_FechaEntrega(today);
        enc.Set_MonedaId(moneda);
        enc.Set_Descripcion("Pedido de ruta, entrega por la mañana");
        enc.Set_ImporteNeto("1250.500000");
        enc.Set_TotalImpuestos("200.080000");
        enc.Set_Estatus("P");
        enc.Set_VisitaId(0);
        enc.Set_SustituirImpuesto("N");
        enc.Set_AlmacenId(0);
        enc.Set_DirConsigId(0);
        const auto detalles = pedido.Get_Detalles();
        for (int i = 0; i < 10; ++i) {
            const auto det = detalles.Add();
            det.Set_Posicion(i + 1);
            det.Set_PedidoDetId(n * 10 + i + 1);
            det.Set_PedidoId(n + 1);
            det.Set_ClaveArticulo("ART-" + std::to_string(i));
            det.Set_ArticuloId(articles[static_cast<std::size_t>(i) % articles.size()]);
            det.Set_PrecioUnitario("12.250000");
            det.Set_PrecioUnitarioImp("14.210000");
            det.Set_PctjeDsctoPromo("0.000000");
            det.Set_PctjeDsctoVol("0.000000");
            det.Set_PctjeDsctoCli("0.000000");
            det.Set_PctjeDscto("5.000000");
            det.Set_PrecioTotalNeto("36.750000");
            det.Set_PrecioTotalImp("42.630000");
            det.Set_Notas("");
            det.Set_Unidades("3.00000");
            det.Get_SubDetalles().Ensure();
        }
        // About 5.3 KB of text per order.
        size += 5300;
    }
    return doc.GetXML();
}

struct Figures {
    double ratio = 0;
    double seconds = 0;
    std::string reply;
};

std::string reply_head(int status, std::string body) {
    body.resize(std::min<std::size_t>(body.size(), 48));
    std::replace(body.begin(), body.end(), '\r', '|');
    return std::to_string(status) + " " + body;
}

// In process: the REST entry on this thread.
Figures measure(server::ServerContext& context, const std::string& body) {
    const long before = reset_peak();
    const auto t0 = Clock::now();
    const server::HttpReply r = server::rest_call(context, "POST", "Metodo/InsertaPedidos", body);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const long peak = status_bytes("VmHWM");
    return {static_cast<double>(peak - before) / static_cast<double>(body.size()), seconds,
            reply_head(r.status, r.body)};
}

// Through the server process, over loopback.
Figures measure(const testkit::ServerProcess& server, const std::string& body) {
    const long before = reset_peak(server.pid());
    const auto t0 = Clock::now();
    const testkit::Reply r =
        testkit::http_request(server.port(), "POST", testkit::method_path("InsertaPedidos"), body);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const long peak = status_bytes("VmHWM", std::to_string(server.pid()));
    return {static_cast<double>(peak - before) / static_cast<double>(body.size()), seconds,
            reply_head(r.status, r.body)};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes{1, 10, 50};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--sizes") {
            sizes.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string item; std::getline(list, item, ',');) {
                sizes.push_back(std::stoi(item));
            }
        }
    }
    testkit::ServerHarness harness(
        {.tag = "upload_memory",
         .demo = erp::DemoSize{}.set_articles(60).set_customers(12).set_agents(2)});
    const auto customers = testkit::int_column(
        harness.db(), "SELECT CLIENTE_ID FROM CLIENTES WHERE VENDEDOR_ID IS NOT NULL");
    const auto articles =
        testkit::int_column(harness.db(),
                            "SELECT FIRST 10 ARTICULO_ID FROM ARTICULOS WHERE ES_JUEGO = 'N' "
                            "ORDER BY ARTICULO_ID");
    const std::int32_t moneda =
        testkit::int_column(harness.db(), "SELECT FIRST 1 MONEDA_ID FROM MONEDAS ORDER BY 1").at(0);
    const std::string agent(erp::kDemoAgentKey);
    int next_folio = 1;

    // The server process over the same database, taking bodies up to 128 MB.
    testkit::TempDir folder("upload_memory_server");
    testkit::write_conexion_ini(folder.path(), harness.default_ini());
    testkit::write_file(folder.path() / "Servidor.ini", "[Limites]\r\nCuerpoMaximoMB=128\r\n");
    const testkit::ServerProcess process(folder.path());

    // A small upload first on each: the engine's caches and the attachment pools are warm.
    {
        const std::string doc = order_document(100000, customers, articles, moneda, next_folio);
        const std::string body = testkit::client_body({base64(doc), agent});
        server::rest_call(harness.context(), "POST", "Metodo/InsertaPedidos", body);
        testkit::http_request(process.port(), "POST", testkit::method_path("InsertaPedidos"), body);
    }

    std::printf("%-11s %-8s %-8s %12s %10s %9s  %s\n", "where", "body MB", "agent", "body bytes",
                "peak/body", "seconds", "reply");
    for (const bool in_process : {true, false}) {
        for (const int mb : sizes) {
            std::string body;
            {
                const std::string doc = order_document(static_cast<std::size_t>(mb) << 20,
                                                       customers, articles, moneda, next_folio);
                body = testkit::client_body({base64(doc), "@AGENT@"});
            }
            const std::size_t at = body.find("@AGENT@");
            for (const std::string& key : {std::string("NADIE"), agent}) {
                std::string posted = body;
                posted.replace(at, 7, key);
                const Figures f =
                    in_process ? measure(harness.context(), posted) : measure(process, posted);
                std::printf("%-11s %-8d %-8s %12zu %10.2f %9.2f  %s\n",
                            in_process ? "in process" : "server", mb,
                            key == agent ? "valid" : "unknown", posted.size(), f.ratio, f.seconds,
                            f.reply.c_str());
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
