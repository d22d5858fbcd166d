// The visit hub on a local database, with fake windows that write what the real ones would into
// the visit's transaction: its marks and reasons, its commit points and its refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/database_server.h"
#include "client/sales/document_editor.h"
#include "client/sales/document_lists.h"
#include "client/visit/visit_hub.h"
#include "visit_fixture.h"

namespace velmor::client::visit {
namespace {

using sales::ConviertePedido;
using sales::DocumentEditor;
using sales::kCotizacion;
using sales::kPedido;
using sales::money;
using sales::testing::d;
using sales::testing::Visit;

// The texts of the boxes a step answers, in order.
std::vector<std::string> told(const VisitHub::Step& step) {
    std::vector<std::string> t;
    for (const ui::Notice& n : step.notices)
        t.push_back(n.text);
    return t;
}

// Gives "" when there is no box, which lets a table of cases write "no message" as an empty text.
std::string last_told(const VisitHub::Step& step) {
    return step.notices.empty() ? std::string() : step.notices.back().text;
}

// The hub with fake windows that write what the real ones would into the visit's transaction.
class Hub : public Visit {
  protected:
    // Starts from a client that may collect and print, so a test changes just the setting it is
    // about. The windows are replaced by functions that write through the transaction they are
    // handed; an id returned means a saved document and 0 a cancelled one.
    void SetUp() override {
        values.settings.AutCobros = "S";
        values.settings.UsarImpresora = "S";
        values.FechaOperacion = {{2026, 12, 19}, {}};
        hub.IdCliente = 1;
        // Uses the real DocumentEditor, so the order has the lines and amounts that the total and
        // link checks rely on. The counter goes up before save_order is looked at: a cancelled
        // window still counts as opened.
        hub.windows.pedido = [this](const VisitContext& v) -> std::int64_t {
            ++opened;
            if (!save_order)
                return 0;
            DocumentEditor e(kPedido, v.transaction, values);
            e.IdCliente = v.IdCliente;
            e.IdVisita = v.IdVisita;
            e.InicializaDocumento();
            e.CapturaArticulo("AB12", true);
            // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in
            // a function that returns an id.
            EXPECT_TRUE(e.Guardar().done);
            return e.document_id();
        };
        // The collection is a bare row of 250.50; the hub has to work out COBROS_TOTAL from it.
        hub.windows.cobro = [this](const VisitContext& v) -> std::int64_t {
            const std::int64_t id = new_docto_id(v.transaction);
            v.transaction.execute(
                "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, CLIENTE_ID, IMPORTE, ESTATUS, "
                "VISITA_ID) VALUES (" +
                std::to_string(id) + ", '2026-12-19', 1, 250.50, 'N', " +
                std::to_string(v.IdVisita) + ")");
            return id;
        };
        // The ticket is recorded before the failure is thrown, so printed lists attempts and not
        // just successes.
        hub.windows.imprime_ticket = [this](std::string_view plantilla, std::int64_t id) {
            printed.push_back(std::string(plantilla) + " " + std::to_string(id));
            if (print_fails)
                throw std::runtime_error("La impresora no responde.");
        };
    }
    // The hub's transaction is ended first, so its pending work is out of the way when a second
    // transaction deletes the rows that the test committed. The customer is put back as well,
    // since OrderRefusals changes its status and overdue balance.
    void TearDown() override {
        hub.CierraTransaccion();
        db::Transaction t(local_->attachment());
        t.execute("DELETE FROM KXRUTA_VISITAS");
        t.execute("DELETE FROM KXRUTA_VISITAS_PEDIDOS_LIGAS");
        t.execute("DELETE FROM KXRUTA_PEDIDOS_DET");
        t.execute("DELETE FROM KXRUTA_PEDIDOS");
        t.execute("DELETE FROM KXRUTA_COBROS");
        t.execute("UPDATE KXRUTA_CLIENTES SET ESTATUS = 'A', SALDO_VENCIDO = 0");
        t.commit();
    }
    // Built from IdVisita at the time of the call. A test that keeps the string goes on asking for
    // that visit even if the hub's id changes later.
    std::string visit_where() const { return " WHERE VISITA_ID = " + std::to_string(hub.IdVisita); }

    // Made anew for each test with its window functions, so a test can replace one or spoil
    // IdCliente without touching the next.
    VisitHub hub{transaction, values};
    bool save_order = true;
    bool print_fails = false;
    int opened = 0;
    std::vector<std::string> printed;
};

// Nothing in this test reaches a commit point, so the visit row exists inside its transaction and
// is gone once that is closed.
TEST_F(Hub, CancelledVisitLeavesNoTrace) {
    hub.IniciaVisita();
    ASSERT_GT(hub.IdVisita, 0);
    EXPECT_TRUE(hub.cancelar_enabled());
    EXPECT_FALSE(hub.SalidaPermitida);
    const VisitRow v = hub.visita();
    EXPECT_EQ(v.nombre, "CLIENTE UNO");
    EXPECT_FALSE(v.inefectiva);
    EXPECT_FALSE(v.inefectiva2);
    // Looks at the stored marks, because visita() gives false for 'N' and NULL alike. This count
    // sees the visit's own uncommitted row, whereas committed() finds none until a commit point.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_VISITAS WHERE INEFECTIVA = 'N' AND INEFECTIVA2 "
                    "IS NULL"),
              1);
    EXPECT_TRUE(v.hora_inicio.has_value());
    hub.set_observaciones("Volver el lunes");
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_VISITAS"), 1);
    // An order the agent cancelled does not commit the visit either.
    save_order = false;
    // The window opens but returns 0, and the hub must not take that for a saved order.
    hub.NuevoPedido();
    EXPECT_EQ(opened, 1);
    hub.CancelarYSalir();
    EXPECT_TRUE(hub.SalidaPermitida);
    hub.CierraTransaccion();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS"), 0);
}

// Follows a full visit: the order commits the visit and takes away the cancel option, the
// collection commits again, and the final save closes it without asking for reasons.
TEST_F(Hub, VisitWithAnOrderAndACollection) {
    hub.IniciaVisita();
    hub.NuevoPedido();
    EXPECT_FALSE(hub.cancelar_enabled());
    // Committed with the visit, its total and its link row; its ticket printed.
    const std::string where = visit_where();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_PEDIDOS" + where), 1);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS_PEDIDOS_LIGAS" + where), 1);
    // The same condition is used twice, inside for the order and outside for the visit. It works
    // as one comparison because the visit has a single order here, so the subquery gives one row.
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS" + where +
                        " AND PEDIDOS_TOTAL = (SELECT IMPORTE_NETO + TOTAL_IMPUESTOS FROM "
                        "KXRUTA_PEDIDOS" +
                        where + ")"),
              1);
    ASSERT_EQ(printed.size(), 1u);
    // "TicketPedido " is 13 characters long with its space; the id after it is generated, so it is
    // not compared.
    EXPECT_EQ(printed[0].substr(0, 13), "TicketPedido ");
    // Checking "Inef. Ped:" on a visit with an order unchecks it.
    EXPECT_FALSE(hub.set_inefectiva2(true));
    EXPECT_FALSE(hub.visita().inefectiva2);
    // Refusing the mark writes 'N' over the NULL of a new visit, which visita() alone could not
    // show.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_VISITAS" + where + " AND INEFECTIVA2 = 'N'"), 1);

    // "Guardar Visita" wants a collection, or the mark and its reason.
    messages.clear();
    // The visit has an order but neither a collection nor the collection mark, so that half alone
    // stops the save.
    const VisitHub::Step refused = hub.GuardarVisita();
    EXPECT_FALSE(refused.done);
    EXPECT_EQ(told(refused), std::vector<std::string>{std::string(kSinCobro)});
    EXPECT_EQ(refused.notices.front().kind, ui::MessageKind::Information);
    EXPECT_TRUE(messages.texts().empty());  // the window shows the boxes
    EXPECT_TRUE(hub.NuevoCobro().done);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_COBROS" + where), 1);
    EXPECT_EQ(hub.visita().cobros_total, d("250.50"));
    // With an order and a collection in place, no mark or reason is needed and no box is left to
    // show.
    const VisitHub::Step saved = hub.GuardarVisita();
    EXPECT_TRUE(saved.done);
    EXPECT_TRUE(saved.notices.empty());
    EXPECT_TRUE(hub.SalidaPermitida);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS" + where +
                        " AND COBROS_TOTAL = 250.50 AND HORA_FIN IS NOT NULL"),
              1);
}

// Both halves are marked ineffective, so the reasons stand in for the documents. The save asks for
// them one at a time, collection first and orders second, and moves the focus to the missing one.
TEST_F(Hub, VisitWithOnlyAReason) {
    hub.IniciaVisita();
    EXPECT_EQ(hub.motivos(MotivoTipo::Pedido).size(), 2u);
    // The reasons come sorted by text, so the first one can be named here.
    EXPECT_EQ(hub.motivos(MotivoTipo::Pedido).front().motivo, "Cerrado");
    EXPECT_EQ(hub.motivos(MotivoTipo::Cobro).size(), 1u);
    EXPECT_TRUE(hub.set_inefectiva(true));
    EXPECT_TRUE(hub.set_inefectiva2(true));
    const VisitHub::Step first = hub.GuardarVisita();
    EXPECT_FALSE(first.done);
    EXPECT_EQ(first.focus, VisitHub::Focus::Motivo);
    EXPECT_EQ(told(first), std::vector<std::string>{std::string(kIndiqueMotivo)});
    hub.set_motivo(5);
    // The same text is told for either reason; the focus is what tells the two refusals apart.
    const VisitHub::Step second = hub.GuardarVisita();
    EXPECT_FALSE(second.done);
    EXPECT_EQ(second.focus, VisitHub::Focus::Motivo2);
    EXPECT_EQ(told(second), std::vector<std::string>{std::string(kIndiqueMotivo)});
    // Two refused saves have left the visit uncommitted, so it could still be dropped whole.
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS"), 0);
    hub.set_motivo2(6);
    EXPECT_TRUE(hub.GuardarVisita().done);
    const std::string where = visit_where();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS" + where +
                        " AND MOTIVO_INEFECTIVA_ID = 5 AND MOTIVO_INEFECTIVA2_ID = 6"),
              1);
}

// Starting the visit sets the collection mark by itself, so the agent is not asked for a document
// that the settings forbid. The half about orders still applies: without an order or its mark the
// save stops at kSinPedido.
TEST_F(Hub, WithoutCollectionRightsTheVisitIsIneffectiveInCollection) {
    values.settings.AutCobros = "N";
    hub.IniciaVisita();
    EXPECT_TRUE(hub.visita().inefectiva);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM KXRUTA_VISITAS" + visit_where() + " AND INEFECTIVA = 'S'"), 1);
    const VisitHub::Step cobro = hub.NuevoCobro();
    EXPECT_FALSE(cobro.done);
    EXPECT_EQ(told(cobro), std::vector<std::string>{std::string(kNoAutorizadoCobros)});
    const VisitHub::Step saved =
        hub.GuardarVisita();  // no reason for collection wanted, an order is
    EXPECT_FALSE(saved.done);
    EXPECT_EQ(told(saved), std::vector<std::string>{std::string(kSinPedido)});
}

// Runs the checks made before the order window opens. The opened count tells a refusal from a
// cancelled window, since done is false for both here.
TEST_F(Hub, OrderRefusals) {
    // Status V and C are refused with their own text and B without one. A customer with NULL
    // status depends on NuevoCliente: "N" refuses silently and "S" opens the window. The last case
    // has status A but owes 75.5, which the message shows as 75.50 against collections of 0.00.
    struct Case {
        const char* estatus;  // nullptr: NULL
        const char* nuevo_cliente;
        const char* saldo_vencido;
        std::string message;  // empty: none
        int opened;
    } cases[] = {
        {"V", "S", "0", std::string(kSuspensionVentas), 0},
        {"C", "S", "0", std::string(kSuspensionCredito), 0},
        {"B", "S", "0", "", 0},
        {nullptr, "N", "0", "", 0},
        {nullptr, "S", "0", "", 1},
        {"A", "N", "75.5",
         "No es posible continuar, saldo vencido.\rSaldo Vencido: 75.50\rTotal Cobro  : 0.00", 0},
    };
    for (const Case& c : cases) {
        values.settings.NuevoCliente = c.nuevo_cliente;
        // Even the case that opens the window saves nothing, so no order or commit carries over to
        // the next case.
        save_order = false;
        opened = 0;
        messages.clear();
        transaction.execute(std::string("UPDATE KXRUTA_CLIENTES SET ESTATUS = ") +
                            (c.estatus ? std::string("'") + c.estatus + "'" : "NULL") +
                            ", SALDO_VENCIDO = " + c.saldo_vencido + " WHERE CLIENTE_ID = 1");
        // With the id at 0 IniciaVisita writes a new visit row for the case instead of going on
        // with the previous one.
        hub.IdVisita = 0;
        hub.IniciaVisita();
        // IniciaVisita rolled the update back: write it again in the visit.
        transaction.execute(std::string("UPDATE KXRUTA_CLIENTES SET ESTATUS = ") +
                            (c.estatus ? std::string("'") + c.estatus + "'" : "NULL") +
                            ", SALDO_VENCIDO = " + c.saldo_vencido + " WHERE CLIENTE_ID = 1");
        const VisitHub::Step step = hub.NuevoPedido();
        EXPECT_EQ(opened, c.opened) << (c.estatus ? c.estatus : "NULL");
        EXPECT_FALSE(step.done);
        EXPECT_EQ(last_told(step), c.message) << (c.estatus ? c.estatus : "NULL");
        // At most one box, so a refusal does not run on into the following check and tell two
        // reasons.
        EXPECT_LE(step.notices.size(), 1u);
        EXPECT_TRUE(messages.texts().empty());
    }
}

// Covers what happens around the commit that follows a saved order: a missing reason, a failing
// printer and printing turned off.
TEST_F(Hub, SavedDocumentsStayCommitted) {
    hub.IniciaVisita();
    // A mark without its reason does not keep the order from being committed.
    EXPECT_TRUE(hub.set_inefectiva(true));
    hub.NuevoPedido();
    const std::string where = visit_where();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_PEDIDOS" + where), 1);
    // A print failure after the save: shown, the order stays, the visit goes on.
    print_fails = true;
    const VisitHub::Step step = hub.NuevoPedido();
    // The step counts as done because the order was committed before the ticket was tried; the
    // printer's text is just added to its notices.
    EXPECT_TRUE(step.done);
    EXPECT_EQ(told(step), std::vector<std::string>{"La impresora no responde."});
    EXPECT_EQ(step.notices.front().kind, ui::MessageKind::Error);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_PEDIDOS" + where), 2);
    // A transaction is running again after the commit, so the visit can go on, but it can no
    // longer be cancelled and the exit stays barred until it is saved.
    EXPECT_TRUE(transaction.is_active());
    EXPECT_FALSE(hub.cancelar_enabled());
    EXPECT_FALSE(hub.SalidaPermitida);
    // Closing drops pending work only: both orders keep the link rows that were committed with
    // them.
    hub.CierraTransaccion();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS_PEDIDOS_LIGAS" + where), 2);
    // No ticket without UsarImpresora.
    values.settings.UsarImpresora = "N";
    printed.clear();
    hub.IniciaVisita();
    hub.NuevoPedido();
    EXPECT_TRUE(printed.empty());
}

// Two things fail after the order is committed: the ticket, and then the restart of the visit. The
// fake printer causes both by changing the hub's ids before it throws. The shift gives
// 1,099,511,627,776, far above the 2,147,483,647 of a 32-bit integer.
TEST_F(Hub, PrintFailureIsToldBeforeAFailedRestart) {
    hub.IniciaVisita();
    hub.windows.imprime_ticket = [this](std::string_view, std::int64_t) {
        hub.IdVisita = 0;                       // the restart writes a new visit row
        hub.IdCliente = std::int64_t{1} << 40;  // whose customer id does not fit
        throw std::runtime_error("La impresora no responde.");
    };
    const VisitHub::Step step = hub.NuevoPedido();
    // Still done, since neither failure undoes the committed order.
    EXPECT_TRUE(step.done);
    ASSERT_EQ(step.notices.size(), 2u);
    // The notices keep the order of the failures. The second text comes from the failed restart,
    // so the test asks just that it is an error and not empty.
    EXPECT_EQ(step.notices[0].text, "La impresora no responde.");
    EXPECT_EQ(step.notices[1].kind, ui::MessageKind::Error);
    EXPECT_FALSE(step.notices[1].text.empty());
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_PEDIDOS"), 1);
}

// A saved quote commits the visit row along with itself, yet unlike an order it leaves the cancel
// option enabled.
TEST_F(Hub, SavedQuoteCommitsTheVisitAndKeepsCancel) {
    hub.windows.cotizacion = [this](const VisitContext& v) -> std::int64_t {
        DocumentEditor e(kCotizacion, v.transaction, values);
        e.IdCliente = v.IdCliente;
        e.IdVisita = v.IdVisita;
        e.InicializaDocumento();
        e.CapturaArticulo("AB12", true);
        EXPECT_TRUE(e.Guardar().done);
        return e.document_id();
    };
    hub.IniciaVisita();
    hub.Cotizacion();
    EXPECT_TRUE(hub.cancelar_enabled());
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_VISITAS"), 1);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM KXRUTA_COTIZACIONES"), 1);
    ASSERT_EQ(printed.size(), 1u);
    // "TicketCotizacion " is 17 characters long with its space.
    EXPECT_EQ(printed[0].substr(0, 17), "TicketCotizacion ");
    // TearDown does not empty the quote tables, so this test does, after ending the hub's
    // transaction.
    hub.CierraTransaccion();
    db::Transaction t(local_->attachment());
    t.execute("DELETE FROM KXRUTA_COTIZACIONES_DET");
    t.execute("DELETE FROM KXRUTA_COTIZACIONES");
    t.commit();
}

TEST_F(Hub, QuoteConvertedInTheVisitCountsForItWithTheDefaultWarehouse) {
    {
        // The warehouse and the quote are committed in a transaction of their own, so they exist
        // before the visit starts and are not part of its pending work.
        db::Transaction t(local_->attachment());
        t.execute(
            "INSERT INTO KXRUTA_ALMACENES (ALMACEN_ID, NOMBRE, NOMBRE_ABREV, ES_PPAL, ES_PREDET) "
            "VALUES (7, 'CENTRAL', 'CEN', 'S', 'S')");
        // 80 net and 12.8 taxes make the 92.80 expected as the visit's order total.
        t.execute(
            "INSERT INTO KXRUTA_COTIZACIONES (COTIZACION_ID, FOLIO, CLIENTE_ID, MONEDA_ID, "
            "IMPORTE_NETO, TOTAL_IMPUESTOS, ESTATUS) VALUES (900, '1', 1, 1, 80, 12.8, 'N')");
        t.execute(
            "INSERT INTO KXRUTA_COTIZACIONES_DET (COTIZACION_DET_ID, COTIZACION_ID, ARTICULO_ID, "
            "CLAVE_ARTICULO, PRECIO_UNITARIO, PRECIO_UNITARIO_IMP, PCTJE_DSCTO, "
            "PRECIO_TOTAL_NETO, PRECIO_TOTAL_IMP, UNIDADES) VALUES (901, 900, 10, 'AB12', 80, "
            "92.8, 0, 80, 92.8, 1)");
        t.commit();
    }
    // This window returns no id, so the hub has to find the converted order in the visit's rows
    // and then link it and add it to the total. The function returns void, which is why
    // ASSERT_TRUE can be used in it.
    hub.windows.cotizaciones = [this](VisitHub& h) {
        ASSERT_TRUE(
            ConviertePedido(h.transaction(), 900, h.IdVisita, values.FechaOperacion.date).done);
    };
    // Marks collection as ineffective from the start, so the converted order is all that the save
    // still needs.
    values.settings.AutCobros = "N";
    hub.IniciaVisita();
    hub.Cotizaciones();
    EXPECT_EQ(hub.visita().pedidos_total, money("92.80"));
    const std::string where = visit_where();
    // The helper gives back the number the query selects, here the warehouse id: the quote names
    // no warehouse, so 7 must come from the default one.
    EXPECT_EQ(count("SELECT ALMACEN_ID FROM KXRUTA_PEDIDOS" + where), 7);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_VISITAS_PEDIDOS_LIGAS" + where), 1);
    const VisitHub::Step saved = hub.GuardarVisita();
    EXPECT_TRUE(saved.done) << last_told(saved);
    EXPECT_EQ(
        committed("SELECT COUNT(*) FROM KXRUTA_VISITAS" + where + " AND PEDIDOS_TOTAL = 92.80"), 1);
    // The quote and warehouse tables are not in TearDown's list either.
    db::Transaction t(local_->attachment());
    t.execute("DELETE FROM KXRUTA_COTIZACIONES_DET");
    t.execute("DELETE FROM KXRUTA_COTIZACIONES");
    t.execute("DELETE FROM KXRUTA_ALMACENES");
    t.commit();
}

}  // namespace
}  // namespace velmor::client::visit
