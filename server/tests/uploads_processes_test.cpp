// Uploads of one agent taken by several server processes on one company database: each document
// is stored once whichever process stores it, and one cut by a killed process is stored once by
// the process the agent tries next.
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/text/dates.h"
#include "server/tests/uploads_fixture.h"
#include "testing/company_database.h"
#include "testing/environment.h"

using namespace velmor;
using namespace velmor::server::testing;

namespace {

std::string today() {
    return text::format_ddmmyyyy(text::now_local().date);
}

// The company rows the documents name.
struct Ids {
    // An id stays 0 when its table has no matching row.
    std::int32_t cliente = 0;
    std::string nombre;  // the customer's name
    std::int32_t moneda = 0;
    std::int32_t articulo = 0;
    std::int32_t forma = 0;
    std::int32_t cuenta = 0;
};

// Takes the lowest id of each table, so repeated runs on the same data name the same rows. Ids
// differ between databases, so each test reads them from the database its uploads go to.
Ids read_ids(db::Attachment& db) {
    const auto value = [&](std::string_view sql) { return scalar_in(db, sql).value_or("0"); };
    Ids ids;
    ids.cliente = std::stoi(
        value("SELECT FIRST 1 CLIENTE_ID FROM CLIENTES WHERE VENDEDOR_ID IS NOT NULL ORDER BY 1"));
    // The visits document names its customer by this text, not by id, so it is read for the very
    // customer chosen above.
    ids.nombre = scalar_in(db, "SELECT NOMBRE FROM CLIENTES WHERE CLIENTE_ID = ?", {ids.cliente})
                     .value_or("");
    ids.moneda = std::stoi(value("SELECT FIRST 1 MONEDA_ID FROM MONEDAS ORDER BY 1"));
    ids.articulo = std::stoi(
        value("SELECT FIRST 1 ARTICULO_ID FROM ARTICULOS WHERE ES_JUEGO = 'N' ORDER BY 1"));
    ids.forma =
        std::stoi(value("SELECT FIRST 1 FORMA_COBRO_CC_ID FROM FORMAS_COBRO_CC ORDER BY 1"));
    ids.cuenta = std::stoi(value("SELECT FIRST 1 CUENTA_BAN_ID FROM CUENTAS_BANCARIAS ORDER BY 1"));
    return ids;
}

// Orders of two lines each.
std::string orders(const Ids& ids, const std::vector<std::string>& folios) {
    // Every order carries PedidoId 1, so within one upload only the folio tells the orders apart.
    std::string x = "<Pedidos>";
    for (const std::string& folio : folios) {
        x += "<Pedido><Enc><PedidoId>1</PedidoId><Fecha>" + today() + "</Fecha><Folio>" + folio +
             "</Folio><ClienteId>" + std::to_string(ids.cliente) +
             "</ClienteId><OrdenCompra></OrdenCompra><FechaEntrega></FechaEntrega><MonedaId>" +
             std::to_string(ids.moneda) +
             "</MonedaId><Descripcion>Pedido</Descripcion><ImporteNeto>0</ImporteNeto>"
             "<TotalImpuestos>0</TotalImpuestos><SustituirImpuesto>N</SustituirImpuesto>"
             "<AlmacenId>0</AlmacenId><DirConsigId>0</DirConsigId></Enc><Detalles>";
        // Line i asks for i units at 10.5, so an order holds lines of 10.5 and 21 and the two
        // differ in position and units.
        for (int i = 1; i <= 2; ++i) {
            x += "<Det posicion=\"" + std::to_string(i) + "\"><ArticuloId>" +
                 std::to_string(ids.articulo) +
                 "</ArticuloId><PrecioUnitario>10.5</PrecioUnitario><PctjeDsctoPromo>0"
                 "</PctjeDsctoPromo><PctjeDsctoVol>0</PctjeDsctoVol><PctjeDsctoCli>0"
                 "</PctjeDsctoCli><PctjeDscto>0</PctjeDscto><Notas></Notas><Unidades>" +
                 std::to_string(i) + "</Unidades><SubDetalles></SubDetalles></Det>";
        }
        x += "</Detalles></Pedido>";
    }
    return x + "</Pedidos>";
}

// One collection of 125.50 for each folio, all with cobro_id 1, so the folio is what tells them
// apart.
std::string collections(const Ids& ids, const std::vector<std::string>& folios) {
    std::string x = "<Cobros>";
    for (const std::string& folio : folios) {
        x += "<Cobro><cobro_id>1</cobro_id><fecha>" + today() +
             "</fecha><aplicacion></aplicacion><folio>" + folio + "</folio><cliente_id>" +
             std::to_string(ids.cliente) +
             "</cliente_id><importe>125.50</importe><forma_cobro_id>" + std::to_string(ids.forma) +
             "</forma_cobro_id><descripcion></descripcion><anticipo>0</anticipo>"
             "<folio_factura></folio_factura><referencia></referencia><banco></banco>"
             "<no_cheque></no_cheque></Cobro>";
    }
    return x + "</Cobros>";
}

// One deposit with a detail for each folio. The caller passes the total: three collections of
// 125.50 need an importe of 376.50.
std::string deposit(const Ids& ids, const std::string& importe,
                    const std::vector<std::string>& folios) {
    std::string x = "<Depositos><Deposito><deposito_cc_id>1</deposito_cc_id><fecha>" + today() +
                    "</fecha><forma_cobro_id>" + std::to_string(ids.forma) +
                    "</forma_cobro_id><cuenta_ban_id>" + std::to_string(ids.cuenta) +
                    "</cuenta_ban_id><referencia>Ficha PX</referencia><descripcion>Depósito"
                    "</descripcion><importe>" +
                    importe + "</importe><DepositosDet>";
    // Numbers the details from 1 and serves as cobro_id too. The collections were all sent with
    // cobro_id 1, so the folio is the value both documents share for each collection.
    int n = 0;
    for (const std::string& folio : folios) {
        ++n;
        x += "<DepositoDet><deposito_cc_det_id>" + std::to_string(n) +
             "</deposito_cc_det_id><folio>" + folio + "</folio><cobro_id>" + std::to_string(n) +
             "</cobro_id></DepositoDet>";
    }
    return x + "</DepositosDet></Deposito></Depositos>";
}

// One visit for each hour, given as HH:MM. "08:00" becomes a visit from 08:00:00 to 08:00:30, so
// visits with different hours do not overlap.
std::string visits(const Ids& ids, const std::string& clave,
                   const std::vector<std::string>& hours) {
    std::string x = "<Visitas>";
    for (const std::string& hour : hours) {
        x += "<Visita><VisitaId>1</VisitaId><Fecha>" + today() + "</Fecha><Agente>" + clave +
             "</Agente><Cliente>" + ids.nombre +
             "</Cliente><TotalCobros>0</TotalCobros><TotalPedidos>0</TotalPedidos>"
             "<MotivoVisitaInefectivaCob></MotivoVisitaInefectivaCob><MotivoVisitaInefectivaPed>"
             "</MotivoVisitaInefectivaPed><HoraInicio>" +
             hour + ":00</HoraInicio><HoraFin>" + hour +
             ":30</HoraFin><Observaciones>PX</Observaciones></Visita>";
    }
    return x + "</Visitas>";
}

// New customers "Cliente PX <n>" with the keys "PXK<n>".
std::string customers(int n) {
    // Every customer is sent with cliente_id -1, so only the name and the key tell the new ones
    // apart.
    std::string x = "<ClientesIns>";
    for (int i = 1; i <= n; ++i) {
        const std::string k = std::to_string(i);
        x += "<ClienteIns><cliente_id>-1</cliente_id><nombre>Cliente PX " + k +
             "</nombre><contacto1></contacto1><nombre_calle>Juárez</nombre_calle><no_ext>1"
             "</no_ext><no_int></no_int><colonia>Centro</colonia><referencia></referencia>"
             "<ciudad></ciudad><telefono1></telefono1><codigo_postal>80000</codigo_postal><rfc>"
             "</rfc><clave_cliente>PXK" +
             k +
             "</clave_cliente><ciudad_Id>0</ciudad_Id><estado_Id>0</estado_Id><pais_Id>0"
             "</pais_Id></ClienteIns>";
    }
    return x + "</ClientesIns>";
}

// Consignees "Bodega PX <n>" of the new customer "Cliente PX 1".
std::string consignees(int n) {
    // The customer's id is sent as -1, so the name and key PXK1 are what point to the customer.
    // The upload of customers must therefore come before this one.
    std::string x = "<DirsClientesIns>";
    for (int i = 1; i <= n; ++i) {
        x += "<DirsClienteIns><DirCli_id>-1</DirCli_id><Cliente_id>-1</Cliente_id><Cliente>"
             "Cliente PX 1</Cliente><ClaveCliente>PXK1</ClaveCliente><nombre>Bodega PX " +
             std::to_string(i) +
             "</nombre><contacto1></contacto1><nombre_calle>Hidalgo</nombre_calle><no_ext>5"
             "</no_ext><no_int></no_int><colonia>Norte</colonia><referencia></referencia>"
             "<ciudad></ciudad><telefono1></telefono1><codigo_postal>81000</codigo_postal><rfc>"
             "</rfc><ciudad_Id>0</ciudad_Id><estado_Id>0</estado_Id><pais_Id>0</pais_Id>"
             "<UsarEnvios>S</UsarEnvios><UsarFacturar>S</UsarFacturar></DirsClienteIns>";
    }
    return x + "</DirsClientesIns>";
}

class ProcessesTest : public UploadsTest {
  protected:
    static void SetUpTestSuite() {
        // The base suite comes first, because the statement and the ini below are taken from its
        // server.
        UploadsTest::SetUpTestSuite();
        // The demo's own credits use low "Z" folios.
        server().execute({"ALTER SEQUENCE FOLIOS_TEMP RESTART WITH 500000"});
        // Started from the same ini as the in-process server, so both work on one company
        // database.
        second_ = std::make_unique<ServerProcess>(server().default_ini());
    }
    static void TearDownTestSuite() {
        // The second process ends before the base suite is torn down, so it is not left running on
        // that suite's database.
        second_.reset();
        UploadsTest::TearDownTestSuite();
    }
    // Static, so one process serves all the tests of the suite instead of being started for each.
    static inline std::unique_ptr<ServerProcess> second_;
};

// Each upload sent six times at once, three to this process's server and three to another
// process, as an agent whose retries a load balancer hands to one process and another.
TEST_F(ProcessesTest, EveryUploadSentToTwoProcessesAtOnceIsStoredOnce) {
    const Ids ids = read_ids(server().db());
    struct Case {
        std::string_view method;
        std::string document;
        std::string reply;  // every reply holds it
        std::vector<std::pair<std::string_view, std::int64_t>> counts;
    };
    // Shared by the collections and the deposit, whose details name these folios. The amount of
    // 376.50 below is three times 125.50, so a change in the number of folios needs a new amount
    // and new counts.
    const std::vector<std::string> cobros = {"PXC001", "PXC002", "PXC003"};
    // In this order: the deposit takes the collections, the consignees the new customer.
    const std::vector<Case> cases = {
        {"InsertaPedidos",
         orders(ids, {"PX0000001", "PX0000002", "PX0000003"}),
         "1",
         {{"SELECT COUNT(*) FROM DOCTOS_VE WHERE FOLIO STARTING 'PX0' AND APLICADO = 'S'", 3},
          {"SELECT COUNT(*) FROM DOCTOS_VE_DET D JOIN DOCTOS_VE V ON V.DOCTO_VE_ID = "
           "D.DOCTO_VE_ID WHERE V.FOLIO STARTING 'PX0'",
           6}}},
        {"InsertaCobros",
         collections(ids, cobros),
         "<Cobros>",
         {{"SELECT COUNT(*) FROM KXRUTA_CC WHERE FOLIO STARTING 'PXC'", 3},
          {"SELECT COUNT(*) FROM DOCTOS_CC D JOIN KXRUTA_CC K ON K.FOLIO_DTX = D.FOLIO AND "
           "K.CONCEPTO_CC_ID = D.CONCEPTO_CC_ID WHERE K.FOLIO STARTING 'PXC'",
           3}}},
        {"InsertaDepositos",
         deposit(ids, "376.50", cobros),
         "<Depositos>",
         {{"SELECT COUNT(*) FROM DEPOSITOS_CC WHERE REFER_MOVTO_BANCARIO = 'Ficha PX'", 1},
          {"SELECT COUNT(*) FROM DEPOSITOS_CC_DET T JOIN DEPOSITOS_CC D ON D.DEPOSITO_CC_ID = "
           "T.DEPOSITO_CC_ID WHERE D.REFER_MOVTO_BANCARIO = 'Ficha PX'",
           3}}},
        {"Visitas",
         visits(ids, agent, {"08:00", "09:00", "10:00"}),
         "1",
         {{"SELECT COUNT(*) FROM KXRUTA_VISITAS WHERE OBSERVACIONES = 'PX'", 3}}},
        {"InsertaClientes",
         customers(2),
         "",
         {{"SELECT COUNT(*) FROM CLIENTES WHERE NOMBRE STARTING 'Cliente PX'", 2},
          {"SELECT COUNT(*) FROM CLAVES_CLIENTES WHERE CLAVE_CLIENTE STARTING 'PXK'", 2},
          {"SELECT COUNT(*) FROM DIRS_CLIENTES D JOIN CLIENTES C ON C.CLIENTE_ID = D.CLIENTE_ID "
           "WHERE C.NOMBRE STARTING 'Cliente PX'",
           2}}},
        {"InsertaDirsClientes",
         consignees(2),
         "",
         {{"SELECT COUNT(*) FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG STARTING 'Bodega PX'", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // All six sends share these parameters, so they carry the same document byte for byte.
        const std::vector<std::string> params = {upload_param(c.document), agent};
        // Sized before the threads start: each one writes only its own element, so no lock is
        // needed and the vector never reallocates under them.
        std::vector<std::string> bodies(6);
        {
            // The jthreads join when this block ends, so the replies are complete before they are
            // compared below.
            std::vector<std::jthread> senders;
            for (std::size_t i = 0; i < bodies.size(); ++i) {
                // The index is captured by value because the loop goes on changing it while the
                // threads run. The rest is captured by reference and outlives them.
                senders.emplace_back([&, i] {
                    bodies[i] = until_not_busy(agent, [&] {
                        // Senders 0, 2 and 4 use the in-process server, and 1, 3 and 5 the second
                        // process.
                        return i % 2 == 0 ? post(c.method, params)
                                          : second_->call(c.method, params);
                    });
                });
            }
        }
        // The same reply whichever call stored the document: the later ones find it stored.
        for (const std::string& body : bodies) {
            EXPECT_EQ(body, bodies.front());
        }
        EXPECT_NE(bodies.front().find(c.reply), std::string::npos) << bodies.front();
        // An empty expected text is found in any body, so these cases need a check of their own:
        // the reply has to begin with a number above zero.
        if (c.reply.empty()) {
            EXPECT_GT(std::stoi(bodies.front()), 0) << bodies.front();
        }
        // The counts are those of a single send. Three orders of two lines give 3 and 6, and a
        // document stored twice would give 6 and 12.
        for (const auto& [sql, expected] : c.counts) {
            EXPECT_EQ(count(sql), expected) << sql;
        }
    }
}

// An order upload whose process is killed after it wrote its first order (it waits on the
// print queue's row that the test holds), then sent again to another process, as the agent
// does when its request gets no reply: stored once, with all its rows. Through the Firebird
// server, as several processes reach one company database in an office.
TEST_F(ProcessesTest, AnUploadCutByAKilledProcessIsStoredOnceByTheNext) {
    const auto fb = firebird_server();
    if (!fb) {
        GTEST_SKIP() << "VELMOR_FB_SERVER not set";
    }
    // A company of its own, so the settings changed here and the process killed on it do not touch
    // the database the other test shares.
    const std::string file = unique_database_name("uploads-processes", "cut");
    const auto attach = db::AttachOptions().set_user(fb->user).set_password(fb->password);
    db::Attachment company = create_company(
        fb->remote(file), erp::DemoSize{}.set_articles(20).set_customers(6).set_agents(2), attach);
    {
        // With this setting on, orders also get a row in KXRUTA_PEDIDOS_PROCESAR, the table the
        // upload is made to wait on. It is committed before the process starts, so that process
        // can see it.
        db::Transaction tr(company);
        tr.execute(
            "UPDATE KXRUTA_CONFIG SET VALOR = 'S' WHERE NOMBRE = 'HabilitarImpresionPedido'");
        tr.commit();
    }
    const ConexionIni ini{.lr = "R",
                          .servidor = fb->host,
                          .datos = fb->dir.string() + "/",
                          .empresa = file,
                          .usuario = fb->user,
                          .password = fb->password};
    // Points the in-process server at the new company too, since it is the one that receives the
    // second send.
    server().write_ini(ini);
    const Ids ids = read_ids(company);
    const std::vector<std::string> folios = {"PK0000001", "PK0000002"};
    const std::vector<std::string> params = {upload_param(orders(ids, folios)), agent};
    {
        // Lives only inside this block, so the process is gone before the upload is sent again.
        ServerProcess cut(ini);
        // The print queue rows of the next order ids, held: the upload waits on its first
        // order's row with the order written.
        db::Transaction hold(company);
        // A step of 0 reads the generator without moving it, so the ids the upload will draw are
        // the ones right after this value.
        const std::int64_t next =
            std::stoll(scalar_in(company, "SELECT GEN_ID(ID_DOCTOS, 0) FROM RDB$DATABASE").value());
        db::Statement reserve(hold, "INSERT INTO KXRUTA_PEDIDOS_PROCESAR (DOCTO_VE_ID) VALUES (?)");
        // Inserted but not committed, so another transaction that inserts the same id has to wait
        // for this one to end. If the generator stands at 5000, ids 5001 to 5100 are held, which
        // leaves room for other records that draw from it before the order does.
        for (std::int64_t id = next + 1; id <= next + 100; ++id) {
            reserve.set(0, static_cast<std::int32_t>(id)).execute();
        }
        // Declared before the thread that writes it, so it outlives that thread. It is read only
        // after the join.
        Reply cut_reply;
        std::jthread sender([&] { cut_reply = cut.call("InsertaPedidos", params); });
        // True while another connection is executing the insert into the print queue. The test's
        // own connection is left out because its reserving statement begins with the same text.
        const auto waiting = [&] {
            return scalar_in(company,
                             "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                             "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT "
                             "STARTING 'INSERT INTO KXRUTA_PEDIDOS_PROCESAR'") != "0";
        };
        // Polls for at most eight seconds, so an upload that never reaches the queue fails the
        // assertion below instead of looping forever.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (!waiting() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(waiting());
        cut.kill();
        // Only after the kill: released earlier, the waiting insert could go on and the upload
        // could finish. The rollback also removes the hundred held rows, which frees their ids for
        // the second send and keeps them out of the final count.
        hold.rollback();
        sender.join();
        // Status 0 is a request without an HTTP reply, which shows that the agent was never told
        // the order was stored.
        EXPECT_EQ(cut_reply.status, 0) << cut_reply.body;
    }
    // The same parameters as the cut send, now to the in-process server. The reply is the one a
    // first upload of orders gets.
    EXPECT_EQ(until_not_busy(agent, [&] { return post("InsertaPedidos", params); }), "1");
    // Counts through the test's own attachment to the new company.
    const auto in_company = [&](std::string_view sql) {
        return std::stoll(scalar_in(company, sql).value_or("0"));
    };
    EXPECT_EQ(in_company("SELECT COUNT(*) FROM DOCTOS_VE WHERE FOLIO STARTING 'PK0' AND "
                         "APLICADO = 'S'"),
              2);
    // Catches what the total alone would miss: one folio stored twice with the other absent also
    // makes two rows, but only one distinct folio.
    EXPECT_EQ(in_company("SELECT COUNT(DISTINCT FOLIO) FROM DOCTOS_VE WHERE FOLIO STARTING "
                         "'PK0'"),
              2);
    // Two orders of two lines each.
    EXPECT_EQ(in_company("SELECT COUNT(*) FROM DOCTOS_VE_DET D JOIN DOCTOS_VE V ON V.DOCTO_VE_ID "
                         "= D.DOCTO_VE_ID WHERE V.FOLIO STARTING 'PK0'"),
              4);
    EXPECT_EQ(in_company("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_PROCESAR Q JOIN DOCTOS_VE V ON "
                         "V.DOCTO_VE_ID = Q.DOCTO_VE_ID WHERE V.FOLIO STARTING 'PK0'"),
              2);
    // Without the join, so a queue row that belongs to no order would show up here as a third.
    EXPECT_EQ(in_company("SELECT COUNT(*) FROM KXRUTA_PEDIDOS_PROCESAR"), 2);
    // Firebird does not drop a database that other connections are using, so the server's pooled
    // ones are closed first.
    server().context().pool.clear();
    company.drop();
}

}  // namespace
