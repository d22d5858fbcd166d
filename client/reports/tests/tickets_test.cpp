// The client's templates and the print queue's order template rendered from small fixture
// databases and read back from their PDFs; the ticket routine's notices; the settlement export.
#include "client/reports/tickets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <string>

#include "platform/db/db.h"
#include "platform/report/catalog.h"
#include "platform/report/preview.h"
#include "platform/report/print_job.h"
#include "platform/report/printers.h"
#include "platform/report/render.h"
#include "platform/report/tests/report_support.h"
#include "platform/report/tests/waiting_query.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/window_test.h"
#include "testing/company_database.h"
#include "testing/environment.h"
#include "testing/local_database.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace velmor;
using namespace velmor::client;
namespace rt = velmor::report::testing;

// The client templates and the office's Pedido template both live in this folder of the source
// tree, so the tests render the checked-in files.
fs::path templates_dir() {
    return testkit::source_dir() / "platform/report/templates";
}

// The name has to be too long for one line of the ticket, and its last word has to be
// "kilogramos": the order test looks for that word to know that the wrapped text was not cut off.
// It also goes between quotes into an INSERT, so it must hold no apostrophe.
constexpr std::string_view kLongName =
    "Detergente en polvo multiusos aroma limón presentación económica familiar de cinco kilogramos";

// A customer, payment forms, articles (one a kit of two components), an order with a long
// description, notes and the kit, a quote and two collections.
void fill_local(testkit::TempDatabase& local) {
    // A string_view cannot be joined to the SQL literals with +, hence the copy.
    const std::string long_name(kLongName);
    local.execute({
        "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, CLAVE_CLIENTE, NOMBRE, VENDEDOR, ZONA_CLIENTE, "
        "ESTATUS, SALDO_VENCIDO, SALDO_POR_VENCER) VALUES (10, 'C-010', 'Abarrotes La Esperanza', "
        "'VENDEDOR UNO', 'NORTE', 'A', 100, 250.5)",
        "INSERT INTO KXRUTA_FORMAS_COBRO (FORMA_COBRO_ID, NOMBRE) VALUES (1, 'EFECTIVO')",
        "INSERT INTO KXRUTA_FORMAS_COBRO (FORMA_COBRO_ID, NOMBRE) VALUES (2, 'CHEQUE')",
        "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL) "
        "VALUES (100, '" +
            long_name + "', 'DET-5K')",
        "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, ES_JUEGO) "
        "VALUES (200, 'Paquete de limpieza', 'KIT-01', 'S')",
        "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL) "
        "VALUES (201, 'Cloro de un litro', 'CLO-1L')",
        "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL) "
        "VALUES (202, 'Jabón de barra', 'JAB-B')",
        "INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FECHA, FOLIO, CLIENTE_ID, IMPORTE_NETO, "
        "TOTAL_IMPUESTOS, DESCRIPCION) VALUES (1000, '2026-12-18', 'P00000042', 10, 12345.67, "
        "1975.31, 'Entregar por la tarde')",
        "INSERT INTO KXRUTA_PEDIDOS_DET (PEDIDO_DET_ID, PEDIDO_ID, ARTICULO_ID, CLAVE_ARTICULO, "
        "UNIDADES, PRECIO_UNITARIO, PCTJE_DSCTO, PRECIO_TOTAL_NETO, NOTAS) VALUES (1001, 1000, "
        "100, "
        "'DET-5K', 3, 3500.5, 0, 10501.50, 'Sin bolsa')",
        "INSERT INTO KXRUTA_PEDIDOS_DET (PEDIDO_DET_ID, PEDIDO_ID, ARTICULO_ID, CLAVE_ARTICULO, "
        "UNIDADES, PRECIO_UNITARIO, PCTJE_DSCTO, PRECIO_TOTAL_NETO) VALUES (1002, 1000, 200, "
        "'KIT-01', 2, 1000, 7.8, 1844.17)",
        "INSERT INTO KXRUTA_PEDIDOS_SUB_DET (PEDIDO_SUB_DET_ID, PEDIDO_DET_ID, ARTICULO_ID, "
        "CLAVE_ARTICULO, UNIDADES) VALUES (1003, 1002, 201, 'CLO-1L', 4)",
        "INSERT INTO KXRUTA_PEDIDOS_SUB_DET (PEDIDO_SUB_DET_ID, PEDIDO_DET_ID, ARTICULO_ID, "
        "CLAVE_ARTICULO, UNIDADES) VALUES (1004, 1002, 202, 'JAB-B', 6)",
        "INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID, FECHA, FOLIO, CLIENTE_ID, IMPORTE_NETO, "
        "TOTAL_IMPUESTOS) VALUES (2000, '2026-12-18', '77', 10, 999.99, 160)",
        "INSERT INTO KXRUTA_COTIZACIONES_DET (COTIZACION_DET_ID, COTIZACION_ID, ARTICULO_ID, "
        "CLAVE_ARTICULO, UNIDADES, PRECIO_UNITARIO, PCTJE_DSCTO, PRECIO_TOTAL_NETO) VALUES (2001, "
        "2000, 201, 'CLO-1L', 1.5, 666.66, 0, 999.99)",
        "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, FOLIO, CLIENTE_ID, IMPORTE, FORMA_COBRO_ID, "
        "ANTICIPO, ESTATUS, FOLIO_FACTURA, BANCO, NO_CHEQUE) VALUES (3000, '2026-12-18', "
        "'C00000007', 10, 1500, 2, 0, 'C', 'F-123', 'BANCO X', '123')",
        "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, FOLIO, CLIENTE_ID, IMPORTE, FORMA_COBRO_ID, "
        "ANTICIPO, ESTATUS, FOLIO_FACTURA, BANCO) VALUES (3001, '2026-12-18', 'C00000008', 10, "
        "2000.25, 1, 0, 'N', 'F-124', 'BANCO Y')",
    });
}

// The checks work on text extracted from a written PDF, so they cover the template, its queries,
// the layout and the PDF writer in one go. The picture takes its name from the PDF's stem:
// cobro.pdf gives report_cobro.png.
std::string render_text(const report::Template& t, const report::ReportInput& input,
                        const fs::path& pdf) {
    const report::Document doc = report::build_report(t, input);
    report::write_pdf(doc, pdf);
    // The first page as a picture beside the window grabs, for a look.
    report::page_image(doc, 0, 150)
        .save(QString::fromStdString(
            (ui::testing::grabs_dir() / ("report_" + pdf.stem().string() + ".png")).string()));
    return rt::pdf_text(pdf);
}

report::Template load(std::string_view name) {
    return report::load_template(report::template_file(templates_dir(), name));
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The database, folder and key store belong to one test: GoogleTest builds a new fixture object
// for each test, so committed changes and a stored printer do not reach the next one.
class ClientTickets : public ::testing::Test {
  protected:
    void SetUp() override {
        fill_local(local_);
        // Just the path is set here; the file is not created. The first case of
        // NoticesInsteadOfSilence relies on finding no printer value.
        registry_ = dir_ / "registry.ini";
        setenv("VELMOR_REGISTRY", registry_.c_str(), 1);
    }
    // The variable belongs to the whole process, so it is removed before dir_ is destroyed and the
    // path stops existing.
    void TearDown() override { unsetenv("VELMOR_REGISTRY"); }
    // The settlement rows of seller "VENDEDOR UNO" in zone "NORTE", as the window lists them.
    static void settle(db::Transaction& window, std::int64_t proceso_id, const text::Date& from,
                       const text::Date& to) {
        // The procedure runs in the caller's transaction and nothing is committed here, so the
        // rows must be read through that same transaction. PROCESO_ID is what tells one listing's
        // rows from another's.
        db::Statement insert(window,
                             "EXECUTE PROCEDURE KXRUTA_INSERTA_LIQUIDACION(:PROCESO_ID,:ZONA,"
                             ":VENDEDOR, :FECHA_INICIAL, :FECHA_FINAL )");
        // Both values must match the fixture's customer, whose VENDEDOR and ZONA_CLIENTE they
        // repeat; otherwise the listing comes out empty.
        insert.set("PROCESO_ID", proceso_id).set("ZONA", "NORTE").set("VENDEDOR", "VENDEDOR UNO");
        insert.set("FECHA_INICIAL", from).set("FECHA_FINAL", to);
        insert.execute();
    }

    testkit::TempDatabase local_ = testkit::temp_local_database({.tag = "tickets"});
    testkit::TempDir dir_{"tickets"};
    fs::path registry_;
};

TEST_F(ClientTickets, OrderTicketShowsAmountsWrappedNamesAndKitComponents) {
    report::ReportInput input;
    input.database = &local_.attachment();
    // The order travels as an id alone, and the template's own queries fetch the rows, which is
    // why the input needs the database.
    input.variables = ticket_pedido(1000).variables;
    const std::string text = render_text(load(kTicketPedido), input, dir_ / "pedido.pdf");
    // "$14,320.98" is stored nowhere in the fixture: it is the net 12,345.67 plus the taxes
    // 1,975.31, so finding it proves that the template adds them.
    for (std::string_view part :
         {"PEDIDO", "Folio: P00000042", "Fecha: 18/12/2026", "C-010 Abarrotes La Esperanza",
          "10,501.50", "$3,500.50", "Notas: Sin bolsa", "1,844.17", "Desc. 7.8%",
          "- 4 CLO-1L Cloro de un litro", "- 6 JAB-B Jabón de barra", "12,345.67", "1,975.31",
          "$14,320.98", "Entregar por la tarde"}) {
        // The part and the whole extracted text are printed on failure, since a missing part is
        // often a matter of line breaks or spacing.
        EXPECT_TRUE(contains(text, part)) << part << "\n" << text;
    }
    // The long name is wrapped over lines: its whole text is on no single line, its end is there.
    EXPECT_FALSE(contains(text, kLongName));
    EXPECT_TRUE(contains(text, "kilogramos"));
    // The components follow their kit's line.
    EXPECT_LT(text.find("KIT-01"), text.find("CLO-1L"));
}

// The quote's template reads its id from a variable named PEDIDO_ID, although the value is a
// COTIZACION_ID.
TEST_F(ClientTickets, QuoteTicketTakesTheQuoteInPedidoId) {
    report::ReportInput input;
    input.database = &local_.attachment();
    input.variables = ticket_cotizacion(2000).variables;
    // Checked before rendering, so that a renamed variable is reported as such and not as a list
    // of missing texts.
    ASSERT_EQ(input.variables.count("PEDIDO_ID"), 1u);
    const std::string text = render_text(load(kTicketCotizacion), input, dir_ / "cot.pdf");
    // The line is 1.5 x 666.66 = 999.99, and the total $1,159.99 is that net plus the 160 of
    // taxes. "1.5" also checks that fractional units are not rounded.
    for (std::string_view part : {"COTIZACIÓN", "Folio: 77", "1.5", "CLO-1L Cloro de un litro",
                                  "$666.66", "999.99", "160.00", "$1,159.99"}) {
        EXPECT_TRUE(contains(text, part)) << part << "\n" << text;
    }
}

TEST_F(ClientTickets, CollectionTicketReadsTheUncommittedCollection) {
    // This transaction stays open while the ticket is built and rendered. Another transaction
    // could not see row 3100, so the test fails if the collection is read anywhere but through
    // visit.
    db::Transaction visit(local_.attachment());
    visit.execute(
        "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, FOLIO, CLIENTE_ID, IMPORTE, FORMA_COBRO_ID, "
        "ANTICIPO, ESTATUS, FOLIO_FACTURA, NO_CHEQUE, BANCO) VALUES (3100, '2026-12-19', "
        "'C00000009', 10, 12500.5, 2, 500, 'N', 'F-200', '98765', 'BANCO Z')");
    const Ticket ticket = ticket_cobro(visit, 3100);
    report::ReportInput input;
    input.database = &local_.attachment();
    // The rows were already read into the dataset by ticket_cobro, so rendering needs no access to
    // the uncommitted row.
    input.datasets = ticket.datasets;
    const std::string text = render_text(load(kTicketCobro), input, dir_ / "cobro.pdf");
    for (std::string_view part :
         {"RECIBO DE PAGO", "Folio: C00000009", "Fecha: 19/12/2026", "Abarrotes La Esperanza",
          "Factura: F-200", "Forma de cobro: CHEQUE", "No. de cheque: 98765", "Banco: BANCO Z",
          "$12,500.50", "500.00"}) {
        EXPECT_TRUE(contains(text, part)) << part << "\n" << text;
    }
    EXPECT_FALSE(contains(text, "Referencia:"));  // blank: left out
    // The collection is dropped without having been committed at any point.
    visit.rollback();
}

TEST_F(ClientTickets, SettlementListsRowsAndTotalsPerPaymentForm) {
    db::Transaction window(local_.attachment());
    // The range covers both fixture collections, dated 18 December. They differ in ESTATUS ('C'
    // and 'N'), and both are expected in the listing.
    settle(window, 55, text::Date{2026, 12, 1}, text::Date{2026, 12, 31});
    const Ticket ticket = ticket_liquidacion(window, 55);
    EXPECT_EQ(ticket.datasets.at("dbLiquidacion").rows.size(), 2u);
    report::ReportInput input;
    // No database is given: the template has to manage with the three datasets alone.
    input.datasets = ticket.datasets;
    const std::string text = render_text(load(kLiquidacionCobranza), input, dir_ / "liq.pdf");
    // "Cheque/Banco" joins number and bank with a comma, and collection 3001, which has no cheque
    // number, must show its bank without a leading comma. The total $3,500.25 is 1,500.00 plus
    // 2,000.25, across both payment forms.
    for (std::string_view part :
         {"Relación de facturas por aplicar", "Factura: F-123", "Recibo: C00000007",
          "Cheque/Banco: 123,BANCO X", "Cheque/Banco: BANCO Y", "1,500.00", "2,000.25",
          "Medio de Pago", "$3,500.25"}) {
        EXPECT_TRUE(contains(text, part)) << part << "\n" << text;
    }
    // One summary line per payment form: count and amount.
    EXPECT_TRUE(contains(text, "CHEQUE")) << text;
    window.rollback();  // the rows are scratch rows of the window
}

// The print queue's order template on the company database: the kit's components under it.
TEST(OfficeOrder, PrintsTheQueuedOrderWithItsKit) {
    // Four articles are asked for because the kit and its component take the lowest and the
    // highest ARTICULO_ID, which have to be different articles.
    testkit::TempDatabase erp = testkit::temp_company_database(
        {.tag = "pedido", .demo = erp::DemoSize{}.set_articles(4).set_customers(2).set_agents(1)});
    erp.execute({
        "INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, FECHA, CLAVE_CLIENTE, CLIENTE_ID, "
        "IMPORTE_NETO, TOTAL_IMPUESTOS, DESCRIPCION) SELECT 900001, 'P', 'A00000031', "
        "'2026-12-18', 'K-1', MIN(CLIENTE_ID), 4321.5, 691.44, 'Pedido de ruta' FROM CLIENTES",
        "INSERT INTO DOCTOS_VE_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, CLAVE_ARTICULO, ARTICULO_ID, "
        "UNIDADES, PRECIO_UNITARIO, PRECIO_TOTAL_NETO, ROL, POSICION) SELECT 900002, 900001, "
        "'JUEGO-1', MIN(ARTICULO_ID), 2, 2160.75, 4321.50, 'J', 1 FROM ARTICULOS",
        "INSERT INTO DOCTOS_VE_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, CLAVE_ARTICULO, ARTICULO_ID, "
        "UNIDADES, PRECIO_UNITARIO, PRECIO_TOTAL_NETO, ROL, POSICION) SELECT 900003, 900001, "
        "'PIEZA-A', MAX(ARTICULO_ID), 6, 0, 0, 'C', 2 FROM ARTICULOS",
        "INSERT INTO SUB_MOVTOS_VE (DOCTO_VE_DET_ID, SUB_MOVTO_VE_ID) VALUES (900002, 900003)",
    });
    report::ReportInput input;
    input.database = &erp.attachment();
    // This template takes its document in the variable ID, unlike the client's tickets, which use
    // PEDIDO_ID.
    input.variables["ID"] = std::int64_t{900001};
    testkit::TempDir dir("pedido");
    const std::string text = render_text(load("Pedido"), input, dir / "pedido.pdf");
    // "PIEZA-A" has to stay in this list: were it missing from the text, find and rfind would both
    // answer npos and the two comparisons below would still pass. The total $5,012.94 is 4,321.50
    // plus 691.44.
    for (std::string_view part :
         {"PEDIDO A00000031", "Fecha: 18/12/2026", "Cliente: K-1", "JUEGO-1", "2,160.75",
          "4,321.50", "691.44", "$5,012.94", "PIEZA-A", "Página 1"}) {
        EXPECT_TRUE(contains(text, part)) << part << "\n" << text;
    }
    // The component is printed once, under its kit, not as a line of its own.
    EXPECT_EQ(text.find("PIEZA-A"), text.rfind("PIEZA-A"));
    EXPECT_LT(text.find("JUEGO-1"), text.find("PIEZA-A"));
}

// The information box an outcome tells; empty when none.
std::string told(const ReportOutcome& outcome) {
    if (!outcome.notice)
        return {};
    // The kind is checked here so that the tests need to compare just the text; a notice of
    // another kind fails the test that called this.
    EXPECT_EQ(outcome.notice->kind, ui::MessageKind::Information);
    return outcome.notice->text;
}

// Every way the ticket routine cannot print answers its notice, shows no box itself, and never
// touches the saved document or the caller's transaction.
TEST_F(ClientTickets, NoticesInsteadOfSilence) {
    // Records the boxes shown while it lives, which lets the test tell a notice that was returned
    // from one that was displayed.
    ui::MessageRecorder messages;
    db::Transaction visit(local_.attachment());
    // Left uncommitted through all the print attempts, which use the same attachment. A commit or
    // rollback of the caller's transaction by the print routine would show up in the checks at the
    // end.
    visit.execute("UPDATE KXRUTA_PEDIDOS SET DESCRIPCION = 'cambiada' WHERE PEDIDO_ID = 1000");

    // No printer value; the window's form shows the notice.
    EXPECT_FALSE(
        show_outcome(ImprimeTicket(ticket_pedido(1000), local_.attachment(), templates_dir())));
    // Exactly one box: the one from show_outcome. A second entry would mean that ImprimeTicket had
    // shown its own.
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{std::string(report::kConfigurePrinterText)});
    // From here on the outcomes are not passed to show_outcome, so the recorder has to stay empty
    // until the end of the test.
    messages.clear();
    // A printer that is not installed.
    report::store_printer(report::kClientPrinterKey, "Retirada");
    ReportOutcome outcome =
        ImprimeTicket(ticket_pedido(1000), local_.attachment(), templates_dir());
    EXPECT_FALSE(outcome.done);
    // An unknown printer gets the same text as a missing value, since the user's remedy is the
    // same: choose a printer.
    EXPECT_EQ(told(outcome), report::kConfigurePrinterText);

    const auto queue = rt::cups_queue();
    // The next two cases need an installed printer to get past the printer notices. Without a
    // queue they are left out, and the rest of the test still runs.
    if (queue) {
        report::store_printer(report::kClientPrinterKey, queue->printer);
        // A missing template.
        testkit::TempDir empty("reportes");
        outcome = ImprimeTicket(ticket_pedido(1000), local_.attachment(), empty.path());
        EXPECT_FALSE(outcome.done);
        EXPECT_EQ(told(outcome), "No existe la forma de impresión: TicketPedido");
        // A template whose query reaches a writing procedure.
        local_.execute({"CREATE TABLE ESCRITO (A INTEGER)",
                        "CREATE PROCEDURE ESCRIBE RETURNS (A INTEGER) AS BEGIN "
                        "INSERT INTO ESCRITO VALUES (1); A = 1; SUSPEND; END"});
        // ESCRIBE inserts a row before it returns one, so a plain SELECT is enough to attempt a
        // write. The template takes the file name that ticket_pedido asks for.
        testkit::write_file(empty / "TicketPedido.vrep",
                            "<report><query name=\"Q\">SELECT A FROM ESCRIBE</query>"
                            "<band type=\"master\" dataset=\"Q\" height=\"4\"/></report>");
        outcome = ImprimeTicket(ticket_pedido(1000), local_.attachment(), empty.path());
        EXPECT_FALSE(outcome.done);
        // rfind with position 0 is a prefix test. What follows the "\r" is the error's own text,
        // which is not pinned down here.
        EXPECT_EQ(told(outcome).rfind("No se pudo imprimir el reporte TicketPedido.\r", 0), 0u)
            << told(outcome);
        // A transaction started after the call sees what was committed by then; a count of 0 shows
        // that the procedure's insert was not kept.
        db::Transaction check(local_.attachment());
        db::Statement count(check, "SELECT COUNT(*) FROM ESCRITO");
        count.open();
        ASSERT_TRUE(count.fetch());
        EXPECT_EQ(count.get_int64(0u), 0);
    }
    EXPECT_TRUE(messages.texts().empty());
    // The caller's work is still there and commits.
    EXPECT_TRUE(visit.is_active());
    visit.commit();
    // A fresh transaction reads the value back, which proves that the commit reached the database
    // and that the update was not lost on the way.
    db::Transaction read(local_.attachment());
    db::Statement description(read,
                              "SELECT DESCRIPCION FROM KXRUTA_PEDIDOS WHERE PEDIDO_ID = 1000");
    description.open();
    ASSERT_TRUE(description.fetch());
    EXPECT_EQ(description.get_text(0u), "cambiada");
}

TEST_F(ClientTickets, PrintsOnTheStoredPrinter) {
    const auto queue = rt::cups_queue();
    if (!queue) {
        // GTEST_SKIP returns from the test, so the queue can be dereferenced freely below.
        GTEST_SKIP() << "no CUPS daemon (CUPS_SERVER, VELMOR_CUPS_PRINTER; scripts/cupsserver)";
    }
    ui::MessageRecorder messages;
    // The stored name differs in letter case from the installed one.
    std::string stored = queue->printer;
    for (char& c : stored) {
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // can be; hence the cast to unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    report::store_printer(report::kClientPrinterKey, stored);
    // The job's title is the template's name: a copy of the template under a name of its own.
    const std::string name = rt::unique_token("TicketPedido");
    testkit::TempDir reports("reportes");
    fs::copy_file(report::template_file(templates_dir(), kTicketPedido),
                  reports / (name + ".vrep"));
    Ticket ticket = ticket_pedido(1000);
    // Only the template name is replaced; the variable PEDIDO_ID set by ticket_pedido stays, so
    // the copy prints the same order.
    ticket.plantilla = name;
    const ReportOutcome printed = ImprimeTicket(ticket, local_.attachment(), reports.path());
    ASSERT_TRUE(printed.done) << told(printed);
    EXPECT_FALSE(printed.notice);
    EXPECT_TRUE(messages.texts().empty());
    // The call returns once the job is handed over, while the spooler writes its output in its own
    // time, so the test has to wait for the file.
    const auto pdf = rt::wait_for_printed(*queue, name);
    ASSERT_TRUE(pdf) << "nothing printed for " << name;
    const std::string text = rt::pdf_text(*pdf);
    EXPECT_TRUE(contains(text, "Folio: P00000042")) << text;
    EXPECT_TRUE(contains(text, "$14,320.98")) << text;
    fs::remove(*pdf);
}

// A ticket is built and printed off the GUI thread: its query loops until a timer of the GUI
// thread, through an attachment of its own, moves a generator. The cursor comes back after a
// printed ticket and after a failed one.
TEST_F(ClientTickets, PrintingLeavesTheEventLoopRunning) {
    const auto queue = rt::cups_queue();
    if (!queue) {
        GTEST_SKIP() << "no CUPS daemon (CUPS_SERVER, VELMOR_CUPS_PRINTER; scripts/cupsserver)";
    }
    ui::MessageRecorder messages;
    report::store_printer(report::kClientPrinterKey, queue->printer);
    rt::create_waiting_query(local_);
    const std::string name = rt::unique_token("Lento");
    testkit::TempDir reports("reportes");
    // The query reads ESPERA, which does not finish until the generator moves, so this ticket
    // cannot be built before the timer has fired.
    testkit::write_file(reports / (name + ".vrep"),
                        "<report><query name=\"Q\">SELECT A FROM ESPERA</query>"
                        "<band type=\"master\" dataset=\"Q\" height=\"5\"><text x=\"0\" y=\"0\" "
                        "width=\"50\" height=\"5\">Listo [Q.A]</text></band></report>");
    testkit::write_file(reports / "Falla.vrep",
                        "<report><query name=\"Q\">SELECT A FROM NO_EXISTE</query>"
                        "<band type=\"master\" dataset=\"Q\" height=\"4\"/></report>");

    rt::WaitingQueryRelease release(local_);
    // Must come before the print: ImprimeTicket does not return until the query ends, and the
    // query waits for this timer. Started afterwards, it would never get its turn.
    release.start();
    const ReportOutcome printed =
        ImprimeTicket(Ticket{name, {}, {}}, local_.attachment(), reports.path());
    EXPECT_TRUE(printed.done) << told(printed);
    release.stop();
    // Several ticks, not just one, show that events kept being handled during the call. Were the
    // GUI thread blocked, the timer could not fire and the query would not end.
    EXPECT_GE(release.ticks(), 3);
    // No wait cursor may be left on Qt's override stack; one restore too few would leave the
    // application with a busy pointer.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const auto pdf = rt::wait_for_printed(*queue, name);
    ASSERT_TRUE(pdf) << "nothing printed for " << name;
    EXPECT_TRUE(contains(rt::pdf_text(*pdf), "Listo 1")) << rt::pdf_text(*pdf);
    fs::remove(*pdf);

    // The table does not exist, so the query fails in the background. This covers the other way
    // out of the call, where the cursor must be restored as well.
    const ReportOutcome failed =
        ImprimeTicket(Ticket{"Falla", {}, {}}, local_.attachment(), reports.path());
    EXPECT_FALSE(failed.done);
    EXPECT_EQ(told(failed).rfind("No se pudo imprimir el reporte Falla.\r", 0), 0u) << told(failed);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ClientTickets, EmptySettlementIsNotPrinted) {
    ui::MessageRecorder messages;
    db::Transaction window(local_.attachment());
    // Process 999 has no rows, and no printer is stored either. Getting the no-invoices text and
    // not the printer notice shows that the empty listing is caught before printing starts.
    const ReportOutcome outcome =
        imprime_liquidacion(window, 999, local_.attachment(), templates_dir());
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(told(outcome), kNoInvoicesText);
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(ClientTickets, SettlementExportReadsBack) {
    ui::MessageRecorder messages;
    db::Transaction window(local_.attachment());
    // First and last day are the same, and both collections of that day are expected, so the range
    // includes its two ends.
    settle(window, 56, text::Date{2026, 12, 18}, text::Date{2026, 12, 18});
    const report::DataSet rows = liquidacion_rows(window, 56);

    // The name has no extension on purpose; the file checked below must have gained ".xlsx".
    const ReportOutcome saved = exporta_liquidacion(rows, dir_ / "liquidacion");
    ASSERT_TRUE(saved.done) << told(saved);
    // A successful export carries a notice too, so a notice alone does not mean failure.
    EXPECT_EQ(told(saved), kFileSavedText);
    ASSERT_EQ(saved.file, dir_ / "liquidacion.xlsx");
    // An .xlsx file is a zip archive: the texts are looked up in the shared strings and the
    // amounts in the sheet itself.
    const std::string strings = rt::zip_member(saved.file, "xl/sharedStrings.xml");
    const std::string sheet = rt::zip_member(saved.file, "xl/worksheets/sheet1.xml");
    for (std::string_view part :
         {"NOMBRE_CLIENTE", "CHEQUE_BANCO", "Abarrotes La Esperanza", "123,BANCO X", "C00000008"}) {
        EXPECT_TRUE(contains(strings, part)) << part;
    }
    // The plain 1500 shows that the amount is stored as a number that Excel can add up, not as
    // formatted text such as "1,500.00".
    EXPECT_TRUE(contains(sheet, "<v>1500</v>")) << sheet;
    EXPECT_TRUE(contains(sheet, "<v>2000.25</v>"));
    EXPECT_FALSE(contains(sheet, "r=\"A4\""));  // the names' row and the two collections

    // A folder that does not exist: a failure, not the saved text.
    const ReportOutcome failed = exporta_liquidacion(rows, dir_ / "falta" / "x.xlsx");
    EXPECT_FALSE(failed.done);
    // Asserted, because told answers an empty string when there is no notice, and that would also
    // differ from the saved text.
    ASSERT_TRUE(failed.notice);
    EXPECT_NE(told(failed), kFileSavedText);
    EXPECT_TRUE(messages.texts().empty());
    window.rollback();
}

// The order ticket in the preview window, grabbed for a look.
TEST_F(ClientTickets, PreviewWindow) {
    report::ReportInput input;
    input.database = &local_.attachment();
    input.variables = ticket_pedido(1000).variables;
    QImage logo(240, 120, QImage::Format_RGB32);  // the customer's "Logo.jpg"
    // A new QImage holds uninitialised pixels, so the whole picture is filled before anything is
    // drawn on it.
    logo.fill(QColor(30, 90, 160));
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is saved.
    QPainter(&logo).fillRect(40, 30, 160, 60, Qt::white);
    ASSERT_TRUE(logo.save(QString::fromStdString((dir_ / "Logo.jpg").string())));
    // Pictures are looked up in this folder, so it has to be set before build_report runs.
    input.picture_dir = dir_.path();
    report::PreviewWindow preview(report::build_report(load(kTicketPedido), input), "TicketPedido");
    EXPECT_EQ(preview.document().page_count(), 1);
    ui::testing::grab_to_png(preview, "preview_ticket_pedido");
    // Exporting from the window and reading the file back shows that the preview holds the same
    // order as the printed ticket.
    preview.export_pdf(dir_ / "exportado.pdf");
    EXPECT_TRUE(contains(rt::pdf_text(dir_ / "exportado.pdf"), "Folio: P00000042"));
}

}  // namespace
