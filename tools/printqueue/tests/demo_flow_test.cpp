// The demo's road: an order uploaded to the server is queued by it and printed by the print queue
// on the same company database, read back from the PDF when the CUPS queue is there.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text/base64.h"
#include "platform/text/codepage.h"
#include "platform/text/dates.h"
#include "testing/server.h"
#include "tools/printqueue/tests/queue_fixture.h"

namespace {

using namespace velmor;
using namespace velmor::printqueue;
using namespace velmor::printqueue::testing;

// Gives the first column of the first row, or 0 when there is no row or the value is null. Each
// call opens its own read-only transaction, so it sees what was committed before it.
std::int32_t first_id(testkit::ServerHarness& server, const std::string& sql) {
    db::Transaction read(server.db(), db::TransactionOptions().set_read_only());
    db::Statement q(read, sql);
    q.open();
    return q.fetch() ? q.get_int32(0u).value_or(0) : 0;
}

// One order with a single line of 3 units at 12.5, so a net amount of 37.5. The text is plain
// ASCII, so its bytes stay valid UTF-8, as the heading declares, after the conversion to cp1252.
std::string order_document(std::int32_t cliente, std::int32_t moneda, std::int32_t articulo) {
    const std::string today = text::format_ddmmyyyy(text::now_local().date);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Pedidos><Pedido><Enc><PedidoId>1</PedidoId>"
           "<Fecha>" +
           today + "</Fecha><Folio>A00000077</Folio><ClienteId>" + std::to_string(cliente) +
           "</ClienteId><OrdenCompra></OrdenCompra><FechaEntrega></FechaEntrega><MonedaId>" +
           std::to_string(moneda) +
           "</MonedaId><Descripcion>Pedido de ruta</Descripcion><ImporteNeto>37.5</ImporteNeto>"
           "<TotalImpuestos>0</TotalImpuestos><Estatus>P</Estatus><VisitaId>0</VisitaId>"
           "<SustituirImpuesto>N</SustituirImpuesto><AlmacenId>0</AlmacenId><DirConsigId>0"
           "</DirConsigId></Enc><Detalles><Det posicion=\"1\"><ArticuloId>" +
           std::to_string(articulo) +
           "</ArticuloId><PrecioUnitario>12.5</PrecioUnitario><PctjeDsctoPromo>0"
           "</PctjeDsctoPromo><PctjeDsctoVol>0</PctjeDsctoVol><PctjeDsctoCli>0</PctjeDsctoCli>"
           "<PctjeDscto>0</PctjeDscto><Notas></Notas><Unidades>3</Unidades><SubDetalles>"
           "</SubDetalles></Det></Detalles></Pedido></Pedidos>";
}

TEST(DemoFlow, UploadedOrderComesOutOfThePrintQueue) {
    testkit::TempDir store("printqueue-flow");
    // Set before the printer is stored, so that the test writes to its own key store in a
    // temporary folder.
    setenv("VELMOR_REGISTRY", store.file("registry.ini").c_str(), 1);
    // Empty when there is no CUPS queue. The test then still checks the database side and skips
    // only the reading of the PDF.
    const auto cups = rt::cups_queue();
    if (cups)
        report::store_printer(report::kOfficePrinterKey, cups->printer);
    testkit::ServerHarness server(
        {.tag = "printqueue-flow",
         .demo = erp::DemoSize{}.set_articles(6).set_customers(2).set_agents(1)});
    // Done before the upload, whose row in the print queue is checked below.
    server.execute(
        {"UPDATE KXRUTA_CONFIG SET VALOR = 'S' WHERE NOMBRE = 'HabilitarImpresionPedido'"});
    const std::int32_t cliente =
        first_id(server,
                 "SELECT FIRST 1 CLIENTE_ID FROM CLIENTES WHERE VENDEDOR_ID IS NOT NULL "
                 "ORDER BY CLIENTE_ID");
    const std::int32_t moneda =
        first_id(server, "SELECT FIRST 1 MONEDA_ID FROM MONEDAS ORDER BY MONEDA_ID");
    const std::int32_t articulo = first_id(
        server, "SELECT FIRST 1 ARTICULO_ID FROM ARTICULOS WHERE ES_JUEGO = 'N' ORDER BY 1");
    const std::string param =
        text::base64_encode(text::utf8_to_cp1252(order_document(cliente, moneda, articulo)));
    const testkit::Reply reply = server.call("InsertaPedidos", {param, "A1"});
    // Assertions that stop the test, since without an accepted order the later checks would say
    // nothing.
    ASSERT_EQ(reply.status, 200);
    ASSERT_EQ(reply.body, "1");
    const std::int32_t queued = first_id(server, "SELECT DOCTO_VE_ID FROM KXRUTA_PEDIDOS_PROCESAR");
    ASSERT_GT(queued, 0);

    // The print queue on the server's company file, through the embedded engine.
    ConnectionValues values;
    // Anything but "R" makes database_name the path alone. The folder already ends in "/", so the
    // joined path equals the server's own, as checked after connecting.
    values.lr = "L";
    values.datos = server.folder().string() + "/";
    values.empresa = server.database().filename().string();
    values.usuario = "SYSDBA";
    values.password = "masterkey";
    testkit::TempDir reports("printqueue-flow-reportes");
    // The template is copied under a name of this run's own. The job takes its name from the
    // template, so the PDF found later cannot come from another run.
    const std::string name = rt::unique_token("Pedido");
    fs::copy_file(
        report::template_file(testkit::source_dir() / "platform/report/templates", "Pedido"),
        reports / (name + ".vrep"));
    QueueOptions options;
    options.reports_dir = reports.path();
    options.order_template = name;
    // Refers to values, which is declared before the queue and so outlives it.
    options.connection_values = [&] { return values; };
    Recorded recorded;
    ui::MessageRecorder messages;
    PrintQueue queue(recorded.view(), options);
    // Reports each order as printed, so the round still deletes the row and logs the order without
    // a printer.
    if (!cups)
        queue.set_printer([](std::string_view, char, std::int32_t) { return true; });
    queue.ConectaServidor();
    ASSERT_TRUE(queue.connected()) << recorded.status.back();
    EXPECT_EQ(queue.database_name(), server.database().string());
    queue.queue_tick();
    // The folio follows the text with no blank between, as ProcesaPedidos joins them. On failure
    // the last box or notice is shown as the reason.
    EXPECT_EQ(recorded.log.back(), "Documento procesado.A00000077")
        << (recorded.notices.empty() ? messages.last() : recorded.notices.back().text);
    // Read through the server's own connection, so a zero shows that the delete was committed.
    EXPECT_EQ(first_id(server, "SELECT COUNT(*) FROM KXRUTA_PEDIDOS_PROCESAR"), 0);
    queue.close();
    unsetenv("VELMOR_REGISTRY");
    // Placed after the database checks, so those count even where nothing can be printed.
    if (!cups)
        GTEST_SKIP() << "no CUPS daemon (CUPS_SERVER, VELMOR_CUPS_PRINTER; scripts/cupsserver)";
    // The queue joins template name and id with a blank; the printed file is looked up with an
    // underscore in its place.
    const std::string job = name + "_" + std::to_string(queued);
    const auto pdf = rt::wait_for_printed(*cups, job);
    ASSERT_TRUE(pdf) << "nothing printed for " << job;
    const std::string text = rt::pdf_text(*pdf);
    EXPECT_NE(text.find("PEDIDO A00000077"), std::string::npos) << text;
    // Three at 12.50 and their 16 % tax, as the ERP totals the order.
    EXPECT_NE(text.find("37.50"), std::string::npos) << text;
    // 37.50 plus 6.00 of tax. The upload carried a tax total of 0, so the tax was not copied from
    // the order sent.
    EXPECT_NE(text.find("$43.50"), std::string::npos) << text;
    fs::remove(*pdf);
}

}  // namespace
