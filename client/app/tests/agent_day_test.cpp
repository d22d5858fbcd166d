// The agent's day through the client's real windows, offscreen, on the company the demo makes
// and the client the demo prepares, against API_VelmorRuta on loopback: a customer found, a
// visit with the overdue balance collected, an order with a kit, a quote converted to an order,
// the deposit of the collection, the lists of the day, two synchronisations; then the ERP's rows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/app/menu_windows.h"
#include "client/cipher/cipher.h"
#include "client/collections/ui/collection_window.h"
#include "client/collections/ui/collections_window.h"
#include "client/collections/ui/deposit_window.h"
#include "client/collections/ui/deposits_window.h"
#include "client/sales/ui/document_window.h"
#include "client/sales/ui/lists/list_windows.h"
#include "client/shell/startup.h"
#include "client/shell/ui/customers_window.h"
#include "client/shell/ui/main_window.h"
#include "client/shell/ui/visits_window.h"
#include "client/sync/demo_setup.h"
#include "client/sync/ui/sync_window.h"
#include "client/visit/ui/visit_program.h"
#include "client/visit/ui/visit_window.h"
#include "platform/files/files.h"
#include "platform/report/print_job.h"
#include "platform/text/decimal.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/window_test.h"
#include "platform/ui/window_base.h"
#include "sql/tools/demo_company.h"
#include "testing/company_database.h"
#include "testing/server.h"

namespace velmor::client {
namespace {

namespace fs = std::filesystem;
using text::Decimal;
using ui::testing::grab_to_png;

// The first value of a query, as text ("" when there is no row or it is null).
std::string scalar(db::Attachment& database, const std::string& sql) {
    db::Transaction tr(database);
    db::Statement q(tr, sql);
    q.open();
    std::string value = q.fetch() ? q.get_text(0).value_or("") : "";
    q.close();
    tr.commit();
    return value;
}

std::vector<std::string> column(db::Attachment& database, const std::string& sql) {
    db::Transaction tr(database);
    db::Statement q(tr, sql);
    q.open();
    std::vector<std::string> values;
    while (q.fetch())
        values.push_back(q.get_text(0).value_or(""));
    q.close();
    tr.commit();
    return values;
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// Clicks the button and runs the action on the modal window it opens, which must be a W; the
// window is closed after it when the action left it open (a failed check), so the opener's
// exec() returns. False when no such window came.
template <class W>
bool open(QAbstractButton* button, const std::function<void(W&)>& action) {
    bool ran = false;
    ui::testing::on_next_modal([&action, &ran](QWidget& shown) {
        W* window = dynamic_cast<W*>(&shown);
        EXPECT_NE(window, nullptr) << shown.objectName().toStdString();
        if (window) {
            ran = true;
            // The agent starts once the window is there: shown, active, its focus given.
            ui::testing::wait_until([&shown] { return shown.isActiveWindow(); }, 2000);
            action(*window);
        }
        if (shown.isVisible()) {
            ADD_FAILURE() << shown.objectName().toStdString() << " left open";
            if (auto* base = qobject_cast<ui::BaseWindow*>(&shown))
                base->allow_close();
            if (auto* dialog = qobject_cast<QDialog*>(&shown))
                dialog->done(QDialog::Rejected);
        }
    });
    if (!button)
        return false;
    button->click();
    return ran;
}

// Types into the box that has the focus, as the agent does, then presses Enter; the box is
// expected to be the one that has it.
void type_and_enter(QLineEdit* box, const QString& text) {
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, box) << box->objectName().toStdString() << " has not the focus, "
                            << (focused ? focused->objectName().toStdString() : "none") << " has";
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// What an agent types for a name: lower case, without accents.
QString as_typed(const std::string& name) {
    QString plain;
    for (const QChar c : QString::fromStdString(name).normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            plain += c;
    return plain.toLower();
}

bool choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    if (i < 0)
        return false;
    box->setCurrentIndex(i);
    emit box->activated(i);
    return true;
}

class AgentDay : public ::testing::Test {
  protected:
    void SetUp() override {
        // The demo company, as velmor_demo_db makes it (the connection tool's files of the
        // build), served by API_VelmorRuta.
        const fs::path company = erp_dir_ / "EMPRESA.FDB";
        erp::make_demo_company(company, VELMOR_CONEXION_FILES);
        ASSERT_FALSE(erp::upgrade_demo_company(company, VELMOR_CONEXION_FILES).predates);
        testkit::write_conexion_ini(erp_dir_.path(), testkit::conexion_for(company));
        server_ = std::make_unique<testkit::ServerProcess>(erp_dir_.path());

        // The demo client, as scripts/demo prepares it: its own key store, the PDF printer.
        ::setenv("VELMOR_REGISTRY", (client_dir_ / "registry.ini").c_str(), 1);
        const char* printer = std::getenv("VELMOR_CUPS_PRINTER");
        cups_ = std::getenv("CUPS_SERVER") && printer && std::getenv("VELMOR_CUPS_OUT");
        sync::demo::DemoClient demo = sync::demo::prepare_demo_client(
            {.folder = client_dir_.path(),
             .server = "http://127.0.0.1:" + std::to_string(server_->port()) + "/",
             .company = company,
             .printer = cups_ ? printer : "",
             .templates = VELMOR_CLIENT_TEMPLATES});
        serial_ = demo.serial;
        ASSERT_TRUE(sync::demo::run_first_load(demo, stdout));
        demo.database.detach();
        // Preparing again changes nothing the first load relies on.
        sync::demo::prepare_demo_client(
            {.folder = client_dir_.path(),
             .server = "http://127.0.0.1:" + std::to_string(server_->port()) + "/",
             .company = company})
            .database.detach();
        erp_ = db::Attachment::attach(company.string());
    }
    void TearDown() override {
        if (erp_.is_attached())
            erp_.detach();
        server_.reset();
        ::unsetenv("VELMOR_REGISTRY");
    }

    // The tickets' PDFs the queue has written ("TicketCobro…", "TicketPedido…", …: the job's
    // title is the template's name), as "<template> <count>" lines.
    static std::vector<std::string> tickets() {
        const char* out = std::getenv("VELMOR_CUPS_OUT");
        std::vector<std::string> counts;
        for (std::string_view name : sync::demo::kTicketTemplates) {
            int n = 0;
            std::error_code ec;
            for (fs::directory_iterator it(out ? out : "", ec), end; !ec && it != end;
                 it.increment(ec)) {
                const std::string file = it->path().filename().string();
                n += file.starts_with(std::string(name) + "_") && file.ends_with(".pdf");
            }
            counts.push_back(std::string(name) + " " + std::to_string(n));
        }
        return counts;
    }

    testkit::TempDir erp_dir_{"agent-day-erp"};
    testkit::TempDir client_dir_{"agent-day-cliente"};
    std::unique_ptr<testkit::ServerProcess> server_;
    db::Attachment erp_;
    std::string serial_;
    bool cups_ = false;
};

TEST_F(AgentDay, DemoClientsDayReachesTheErpOnce) {
    // The program as main() starts it, on the demo client's folder.
    ui::MessageRecorder boxes;
    files::set_program_dir(client_dir_.path());
    ClientContext context;
    const StepResult created = CreaPrincipal(context, client_dir_.path(), cipher::deployment_key());
    ASSERT_FALSE(created.fatal) << created.notices.front().text;
    visit::VisitWindows visit_windows(context);
    visit_windows.install();
    install_visit_openers(context, visit_windows);
    install_customer_openers(context);
    MainWindow principal(context, menu_windows());
    principal.show();
    ASSERT_EQ(principal.ended_code(), -1) << boxes.last();
    EXPECT_EQ(context.values.NoSerie, serial_);  // registered as the client keeps and sends it
    EXPECT_EQ(context.values.settings.UsarLimiteCredito, "S");
    grab_to_png(principal, "dia_principal");
    const auto menu = [&principal](const char* name) {
        auto* button = principal.findChild<QToolButton*>(QString::fromUtf8(name));
        EXPECT_TRUE(button && !button->isHidden()) << name;
        return button;
    };
    const std::vector<std::string> tickets_before = tickets();

    // A customer of the route in good standing but with an overdue balance, one with an accent
    // in his name when there is one; a kit, and two plain articles of the price list in stock.
    db::Attachment& local = context.database;
    const std::vector<std::string> candidates =
        column(local,
               "SELECT CLIENTE_ID FROM KXRUTA_CLIENTES WHERE ESTATUS = 'A' AND "
               "SALDO_VENCIDO > 0 ORDER BY NOMBRE");
    ASSERT_FALSE(candidates.empty()) << "no customer with an overdue balance";
    std::string cliente = candidates.front();
    for (const std::string& id : candidates) {
        const std::string name =
            scalar(local, "SELECT NOMBRE FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = " + id);
        if (as_typed(name) != QString::fromStdString(name).toLower()) {
            cliente = id;
            break;
        }
    }
    const std::string nombre =
        scalar(local, "SELECT NOMBRE FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = " + cliente);
    const Decimal vencido =
        Decimal::parse_or_throw(
            scalar(local,
                   "SELECT SALDO_VENCIDO FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = " + cliente))
            .rescaled(2);
    const std::string kit = scalar(
        local,
        "SELECT FIRST 1 CLAVE_ARTICULO_PRINCIPAL FROM KXRUTA_ARTICULOS WHERE ES_JUEGO = 'S' AND "
        "ESTATUS = 'A' AND PRECIO_1 > 0 ORDER BY ARTICULO_ID");
    const std::vector<std::string> articulos = column(
        local,
        "SELECT FIRST 2 CLAVE_ARTICULO_PRINCIPAL FROM KXRUTA_ARTICULOS WHERE ES_JUEGO = 'N' AND "
        "ESTATUS = 'A' AND PRECIO_1 > 0 AND EXISTENCIA_ALM_1 > 10 AND COALESCE(UMV, 1) = 1 "
        "ORDER BY ARTICULO_ID");
    ASSERT_FALSE(kit.empty());
    ASSERT_EQ(articulos.size(), 2u);

    // Clientes: the customer by his name, a new visit.
    ASSERT_TRUE(open<CustomersWindow>(menu("Image2"), [&](CustomersWindow& clientes) {
        type_and_enter(clientes.eNombreBusc, as_typed(nombre));
        EXPECT_EQ(std::to_string(clientes.current_customer()), cliente);
        grab_to_png(clientes, "dia_clientes");
        EXPECT_TRUE(open<visit::VisitWindow>(clientes.NuevaVisita, [&](visit::VisitWindow& visita) {
            grab_to_png(visita, "dia_visita");
            // The overdue balance collected in cash.
            ASSERT_TRUE(open<collections::CollectionWindow>(
                visita.NuevoCobro,
                [&](collections::CollectionWindow& cobro) {
                    EXPECT_TRUE(choose(cobro.cbFormaCobro, QStringLiteral("Efectivo")));
                    cobro.dbImporte->setText(QString::fromStdString(vencido.to_string()));
                    grab_to_png(cobro, "dia_cobro");
                    cobro.Guardar->click();
                }))
                << boxes.last();
            // An order: a kit and an article by key.
            ASSERT_TRUE(open<sales::OrderWindow>(visita.NuevoPedido, [&](sales::OrderWindow&
                                                                             pedido) {
                EXPECT_GE(pedido.dbAlmacenes->currentIndex(), 0);
                type_and_enter(pedido.eClaveArt, QString::fromStdString("2*" + kit));
                // Enter on the units of the new line goes back to the key box.
                QWidget* units = QApplication::focusWidget();
                EXPECT_EQ(units, pedido.dbgArticulos);
                QTest::keyClick(units ? units : pedido.dbgArticulos, Qt::Key_Return);
                type_and_enter(pedido.eClaveArt, QString::fromStdString("3*" + articulos[0]));
                EXPECT_EQ(pedido.dbgArticulos->model()->rowCount(), 2) << boxes.last();
                grab_to_png(pedido, "dia_pedido");
                pedido.Guardar->click();
            })) << boxes.last();
            // A quote, then converted to an order from the visit's quotes.
            ASSERT_TRUE(open<sales::QuoteWindow>(visita.btnCotizacion, [&](sales::QuoteWindow&
                                                                               cotizacion) {
                type_and_enter(cotizacion.eClaveArt, QString::fromStdString("4*" + articulos[1]));
                EXPECT_EQ(cotizacion.dbgArticulos->model()->rowCount(), 1) << boxes.last();
                grab_to_png(cotizacion, "dia_cotizacion");
                cotizacion.Guardar->click();
            })) << boxes.last();
            ASSERT_TRUE(open<sales::QuotesWindow>(visita.Cotizaciones,
                                                  [&](sales::QuotesWindow& cotizaciones) {
                                                      EXPECT_EQ(cotizaciones.dsPedidos.rowCount(),
                                                                1);
                                                      grab_to_png(cotizaciones, "dia_cotizaciones");
                                                      boxes.answer(true);  // print the new order
                                                      cotizaciones.btnConvertir->click();
                                                      cotizaciones.Regresar->click();
                                                  }))
                << boxes.last();
            grab_to_png(visita, "dia_visita_fin");
            visita.GuardarVisita->click();  // "Guardar Visita" closes it
        })) << boxes.last();
        clientes.Inicio->click();
    })) << boxes.last();

    // The day's collection deposited.
    ASSERT_TRUE(open<collections::DepositWindow>(
        menu("fcImageBtn2"),
        [&](collections::DepositWindow& deposito) {
            deposito.cbFormaCobro->setCurrentText(QStringLiteral("Efectivo"));
            ASSERT_EQ(deposito.grid->rowCount(), 1);
            deposito.grid->item(0, deposito.seleccionar_column())->setCheckState(Qt::Checked);
            EXPECT_EQ(deposito.lblImporte->text().toStdString(), vencido.format(2, true));
            deposito.cbCuentaBancaria->setCurrentIndex(deposito.cbCuentaBancaria->count() - 1);
            deposito.dbReferencia->setText(QStringLiteral("FICHA-DIA"));
            grab_to_png(deposito, "dia_nuevo_deposito");
            deposito.Guardar->click();
        }))
        << boxes.last();

    // The lists of the day.
    EXPECT_TRUE(open<sales::OrdersWindow>(menu("Image3"), [&](sales::OrdersWindow& pedidos) {
        EXPECT_EQ(pedidos.dsPedidos.rowCount(), 2);
        grab_to_png(pedidos, "dia_pedidos");
        pedidos.Anterior->click();
    }));
    EXPECT_TRUE(open<collections::CollectionsWindow>(menu("Image4"),
                                                     [&](collections::CollectionsWindow& cobros) {
                                                         EXPECT_EQ(cobros.dsCobros.rowCount(), 1);
                                                         grab_to_png(cobros, "dia_cobros");
                                                         cobros.Inicio->click();
                                                     }));
    EXPECT_TRUE(open<collections::DepositsWindow>(
        menu("fcImageBtn3"), [&](collections::DepositsWindow& depositos) {
            depositos.btnMostrar->click();
            EXPECT_EQ(depositos.dsDepositos.rowCount(), 1);
            grab_to_png(depositos, "dia_depositos");
            depositos.Inicio->click();
        }));
    EXPECT_TRUE(open<VisitsWindow>(menu("Image6"), [&](VisitsWindow& visitas) {
        EXPECT_EQ(visitas.visits.rowCount(), 1);
        grab_to_png(visitas, "dia_visitas");
        visitas.Inicio->click();
    }));
    EXPECT_TRUE(boxes.unanswered().empty()) << boxes.unanswered().front();

    // Everything of the day saved: the tickets on the client's printer (the demo's PDF queue).
    std::vector<std::string> notices;
    for (const auto& shown : boxes.shown())
        if (cups_ || shown.text != report::kConfigurePrinterText)
            notices.push_back(shown.text);
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "La cotización fue convertida correctamente.\r¿Desea imprimir el "
                           "pedido?",
                           "El depósito se generó correctamente."}));
    if (cups_) {
        // The collection's, the order's, the quote's and the converted order's tickets.
        // Added to the counts before: in the order of kTicketTemplates.
        const auto more = [&tickets_before](int pedido, int cotizacion, int cobro) {
            const int added[] = {pedido, cotizacion, cobro, 0};
            std::vector<std::string> expected;
            for (std::size_t i = 0; i < tickets_before.size(); ++i) {
                const std::size_t blank = tickets_before[i].rfind(' ');
                expected.push_back(
                    tickets_before[i].substr(0, blank + 1) +
                    std::to_string(std::stoi(tickets_before[i].substr(blank + 1)) + added[i]));
            }
            return expected;
        };
        EXPECT_TRUE(ui::testing::wait_until([&] { return tickets() == more(2, 1, 1); }, 30000));
        EXPECT_EQ(tickets(), more(2, 1, 1));
    }

    // "Sincronizar todo" sends the orders, the collection and the deposit and keeps the visit;
    // "Sincronizar sólo documentos" then sends the visit alone.
    boxes.clear();
    ASSERT_TRUE(open<sync::SyncWindow>(menu("Image5"), [&](sync::SyncWindow& sincro) {
        sincro.btnSincronizarTodo->click();
        EXPECT_TRUE(ui::testing::wait_until([&] { return !sincro.running(); }, 120000));
        grab_to_png(sincro, "dia_sincronizacion");
        sincro.btnSincronizarDocumentos->click();
        EXPECT_TRUE(ui::testing::wait_until([&] { return !sincro.running(); }, 120000));
        sincro.btnInicio->click();
    }));
    ASSERT_EQ(boxes.shown().size(), 2u) << boxes.last();
    const auto counts = [](const std::string& summary, std::initializer_list<const char*> lines) {
        for (const char* line : lines)
            EXPECT_NE(summary.find(std::string("\r") + line + "."), std::string::npos)
                << line << " in " << summary;
    };
    const std::string& todo = boxes.shown()[0].text;
    EXPECT_EQ(todo.rfind("Los catálogos se han actualizado correctamente.", 0), 0u) << todo;
    counts(todo, {"2 pedidos", "1 cobros", "1 depósitos"});
    const std::string& documentos = boxes.shown()[1].text;
    EXPECT_EQ(documentos.rfind("Los documentos se han actualizado correctamente.", 0), 0u)
        << documentos;
    counts(documentos, {"0 pedidos", "0 cobros", "1 visitas", "0 depósitos"});

    // The device's documents, each verified by the server.
    const std::vector<std::string> folios =
        column(local, "SELECT FOLIO FROM KXRUTA_PEDIDOS ORDER BY FOLIO");
    ASSERT_EQ(folios.size(), 2u);
    EXPECT_EQ(scalar(local, "SELECT LIST(ESTATUS, '') FROM KXRUTA_PEDIDOS"), "CC");
    EXPECT_EQ(scalar(local, "SELECT LIST(ESTATUS, '') FROM KXRUTA_COBROS"), "C");
    EXPECT_EQ(scalar(local, "SELECT LIST(SINCRONIZADO, '') FROM KXRUTA_VISITAS"), "S");
    EXPECT_EQ(scalar(local, "SELECT LIST(ESTATUS, '') FROM KXRUTA_DEPOSITOS_CC"), "S");

    // The ERP: each order once, with its lines (the kit's components below the kit line) and
    // the customer's; the collection, the visit and the deposit once.
    for (const std::string& folio : folios) {
        SCOPED_TRACE(folio);
        const std::string pedido =
            scalar(local, "SELECT PEDIDO_ID FROM KXRUTA_PEDIDOS WHERE FOLIO = " + quoted(folio));
        EXPECT_EQ(scalar(erp_,
                         "SELECT COUNT(*) FROM DOCTOS_VE WHERE TIPO_DOCTO = 'P' AND "
                         "FOLIO = " +
                             quoted(folio)),
                  "1");
        const std::string docto =
            scalar(erp_, "SELECT DOCTO_VE_ID FROM DOCTOS_VE WHERE TIPO_DOCTO = 'P' AND FOLIO = " +
                             quoted(folio));
        EXPECT_EQ(scalar(erp_,
                         "SELECT CLIENTE_ID || '/' || IMPORTE_NETO || '/' || "
                         "TOTAL_IMPUESTOS FROM DOCTOS_VE WHERE DOCTO_VE_ID = " +
                             docto),
                  cliente + "/" +
                      scalar(local,
                             "SELECT CAST(IMPORTE_NETO AS NUMERIC(15,2)) || '/' || "
                             "CAST(TOTAL_IMPUESTOS AS NUMERIC(15,2)) FROM KXRUTA_PEDIDOS "
                             "WHERE PEDIDO_ID = " +
                                 pedido));
        EXPECT_EQ(column(erp_,
                         "SELECT ARTICULO_ID || '/' || UNIDADES FROM DOCTOS_VE_DET WHERE "
                         "DOCTO_VE_ID = " +
                             docto + " AND ROL <> 'C' ORDER BY ARTICULO_ID"),
                  column(local,
                         "SELECT ARTICULO_ID || '/' || CAST(UNIDADES AS NUMERIC(18,5)) "
                         "FROM KXRUTA_PEDIDOS_DET WHERE PEDIDO_ID = " +
                             pedido + " ORDER BY ARTICULO_ID"));
        EXPECT_EQ(scalar(erp_, "SELECT COUNT(*) FROM DOCTOS_VE_DET WHERE DOCTO_VE_ID = " + docto +
                                   " AND ROL = 'C'"),
                  scalar(local,
                         "SELECT COUNT(*) FROM KXRUTA_PEDIDOS_SUB_DET S JOIN "
                         "KXRUTA_PEDIDOS_DET D ON D.PEDIDO_DET_ID = S.PEDIDO_DET_ID "
                         "WHERE D.PEDIDO_ID = " +
                             pedido));
    }
    const std::string cobro_folio = scalar(local, "SELECT FOLIO FROM KXRUTA_COBROS");
    EXPECT_EQ(scalar(erp_, "SELECT COUNT(*) FROM KXRUTA_CC WHERE FOLIO = " + quoted(cobro_folio)),
              "1");
    // The visit once, with both orders (the converted quote's too) and the collection.
    EXPECT_EQ(scalar(erp_,
                     "SELECT COUNT(*) || '/' || CAST(MAX(TOTAL_PEDIDOS) AS NUMERIC(15,2)) "
                     "|| '/' || CAST(MAX(TOTAL_COBROS) AS NUMERIC(15,2)) FROM "
                     "KXRUTA_VISITAS WHERE CLIENTE_ID = " +
                         cliente),
              "1/" +
                  scalar(local,
                         "SELECT CAST(SUM(IMPORTE_NETO + TOTAL_IMPUESTOS) AS "
                         "NUMERIC(15,2)) FROM KXRUTA_PEDIDOS") +
                  "/" + vencido.to_string());
    EXPECT_EQ(scalar(erp_,
                     "SELECT COUNT(*) || '/' || MAX(IMPORTE) FROM DEPOSITOS_CC WHERE "
                     "REFER_MOVTO_BANCARIO = 'FICHA-DIA'"),
              "1/" + vencido.to_string());

    boxes.answer(true);
    principal.close();
}

}  // namespace
}  // namespace velmor::client
