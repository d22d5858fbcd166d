// Visit, new customer and new consignee uploads over loopback against the demo company.
#include <gtest/gtest.h>

#include "messages/documents/text_forms.h"
#include "platform/text/dates.h"
#include "server/tests/uploads_fixture.h"

using namespace velmor;
using namespace velmor::server::testing;
using documents::encode_two_step;

namespace {

// Both tests count the stored visits first and compare against that figure, so visits already in
// the table do not matter to them.
class VisitsTest : public UploadsTest {
  protected:
    // The default key is the demo agent's; a test passes another key to reach the unknown agent
    // reply.
    static Reply upload(const std::string& inner, const std::string& key = agent) {
        return post("Visitas", {upload_param("<Visitas>" + inner + "</Visitas>"), key});
    }
    // VisitaId is 1 in every visit built here, so only the customer and the times tell two visits
    // of a test apart. The coordinates are plain letters, and the upload still has to answer "1".
    static std::string visit(const std::string& cliente, const std::string& inicio,
                             const std::string& fin) {
        return "<Visita><VisitaId>1</VisitaId><Fecha>" +
               text::format_ddmmyyyy(text::now_local().date) + "</Fecha><Agente>" + agent +
               "</Agente><Cliente>" + cliente +
               "</Cliente><TotalCobros>150.5</TotalCobros><TotalPedidos>0</TotalPedidos>"
               "<MotivoVisitaInefectivaCob></MotivoVisitaInefectivaCob>"
               "<MotivoVisitaInefectivaPed>Sin dinero</MotivoVisitaInefectivaPed><HoraInicio>" +
               inicio + "</HoraInicio><HoraFin>" + fin +
               "</HoraFin><Observaciones>Todo bien</Observaciones><Latitud>x</Latitud>"
               "<Longitud>y</Longitud><Altura>z</Altura></Visita>";
    }
    static std::int64_t visits() { return count("SELECT COUNT(*) FROM KXRUTA_VISITAS"); }
};

TEST_F(VisitsTest, VisitIsStoredOnceForTheAgent) {
    // Any existing customer will do; the lowest id makes the choice repeatable, and value() throws
    // if the table is empty.
    const std::string nombre =
        scalar("SELECT FIRST 1 NOMBRE FROM CLIENTES ORDER BY CLIENTE_ID").value();
    const auto before = visits();
    // Only "Visita" items are read.
    ASSERT_EQ(upload("<Otro/>" + visit(nombre, "09:15", "09:40:10")).body, "1");
    EXPECT_EQ(visits(), before + 1);
    // The start time was sent as 09:15 and the end time as 09:40:10, so this also checks that
    // missing seconds are stored as zero.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_VISITAS V JOIN CLIENTES C ON C.CLIENTE_ID = "
                    "V.CLIENTE_ID WHERE C.NOMBRE = ? AND V.AGENTE_ID = ? AND V.TOTAL_COBROS = "
                    "150.5 AND V.HORA_INICIO = '09:15:00' AND V.HORA_FIN = '09:40:10' AND "
                    "V.MOTIVO_VISITA_INEFECTIVA_PED = 'Sin dinero'",
                    {nombre, agent_id}),
              1);

    // Sending the same visit again must answer "1" as the first time did, while the row count
    // stays put.
    EXPECT_EQ(upload(visit(nombre, "09:15", "09:40:10")).body, "1");
    EXPECT_EQ(visits(), before + 1);
    // One visit has new times for a known customer, the other a customer name that is not in the
    // table. Both are stored, which makes three rows since the start: 1 from the first upload and
    // 2 from this one.
    EXPECT_EQ(upload(visit(nombre, "11:00", "11:20") + visit("Nadie así", "12:00", "12:05")).body,
              "1");
    EXPECT_EQ(visits(), before + 3);
    // A visit whose customer is not found is kept under customer id 0 rather than refused.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_VISITAS WHERE CLIENTE_ID = 0"), 1);
}

TEST_F(VisitsTest, FailuresWriteNothing) {
    const auto before = visits();
    EXPECT_EQ(upload(visit("X", "10:00", "10:30"), "NADIE").body,
              "No existe un agente con la clave: NADIE");
    // The first visit is well formed and an unknown customer is no error, so the time 25:99 is
    // what fails. The unchanged count below shows that the visit before it was not kept either.
    EXPECT_EQ(upload(visit("X", "13:00", "13:30") + visit("X", "25:99", "13:30")).body,
              "'25:99' is not a valid time");
    EXPECT_EQ(visits(), before);
}

class CustomersTest : public UploadsTest {
  protected:
    // Only the name goes through encode_two_step; the other fields travel as plain text. A city id
    // of "0" gets the default city, while an empty one makes the upload fail, which the rollback
    // test uses.
    static std::string customer(const std::string& nombre, const std::string& clave,
                                const std::string& ciudad_id = "0") {
        return "<ClienteIns><cliente_id>-1</cliente_id><nombre>" + encode_two_step(nombre) +
               "</nombre><contacto1>Ana</contacto1><nombre_calle>Juárez</nombre_calle><no_ext>12"
               "</no_ext><no_int>B</no_int><colonia>Centro</colonia><referencia></referencia>"
               "<ciudad></ciudad><telefono1>5551</telefono1><codigo_postal>80000</codigo_postal>"
               "<rfc>XAXX010101000</rfc><clave_cliente>" +
               clave + "</clave_cliente><ciudad_Id>" + ciudad_id +
               "</ciudad_Id><estado_Id>0</estado_Id><pais_Id>0</pais_Id></ClienteIns>";
    }
    static Reply upload_customers(const std::string& items, const std::string& key = agent) {
        return post("InsertaClientes",
                    {upload_param("<ClientesIns>" + items + "</ClientesIns>"), key});
    }
    // Cliente_id is -1, so the server has to find the customer by its name or its key. Both names
    // are encoded, the street is not.
    static std::string consignee(const std::string& cliente, const std::string& clave,
                                 const std::string& nombre, const std::string& calle) {
        return "<DirsClienteIns><DirCli_id>-1</DirCli_id><Cliente_id>-1</Cliente_id><Cliente>" +
               encode_two_step(cliente) + "</Cliente><ClaveCliente>" + clave +
               "</ClaveCliente><nombre>" + encode_two_step(nombre) +
               "</nombre><contacto1></contacto1><nombre_calle>" + calle +
               "</nombre_calle><no_ext>5</no_ext><no_int></no_int><colonia>Norte</colonia>"
               "<referencia></referencia><ciudad></ciudad><telefono1></telefono1><codigo_postal>"
               "81000</codigo_postal><rfc></rfc><ciudad_Id>0</ciudad_Id><estado_Id>0</estado_Id>"
               "<pais_Id>0</pais_Id><UsarEnvios>S</UsarEnvios><UsarFacturar>N</UsarFacturar>"
               "</DirsClienteIns>";
    }
    static Reply upload_consignees(const std::string& items, const std::string& key = agent) {
        return post("InsertaDirsClientes",
                    {upload_param("<DirsClientesIns>" + items + "</DirsClientesIns>"), key});
    }
    static std::int64_t customers() { return count("SELECT COUNT(*) FROM CLIENTES"); }
    static std::int64_t addresses() { return count("SELECT COUNT(*) FROM DIRS_CLIENTES"); }
};

TEST_F(CustomersTest, NewCustomerThenConsigneeAndTheirResends) {
    const Reply r = upload_customers(customer("Tienda Peña", "NUEVO01"));
    // A successful upload answers with the new id as text. An error text that does not start with
    // a number makes stoi throw, which fails the test here.
    const std::int32_t cliente_id = std::stoi(r.body);
    ASSERT_GT(cliente_id, 0) << r.body;
    EXPECT_EQ(scalar("SELECT NOMBRE FROM CLIENTES WHERE CLIENTE_ID = ?", {cliente_id}),
              "Tienda Peña");
    // CALLE is put together as street, interior number, exterior number and colony, here "Juárez",
    // "B", "12" and "Centro". City id 0 becomes the default city and state id 0 becomes NULL.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DIRS_CLIENTES WHERE CLIENTE_ID = ? AND ES_DIR_PPAL = "
                    "'S' AND NOMBRE_CONSIG = 'Dirección principal' AND CALLE = 'Juárez B 12 "
                    "Centro' AND TELEFONO2 = '' AND ESTADO_ID IS NULL AND CIUDAD_ID = (SELECT "
                    "FIRST 1 CIUDAD_ID FROM CIUDADES WHERE ES_PREDET = 'S')",
                    {cliente_id}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CLAVES_CLIENTES WHERE CLIENTE_ID = ? AND "
                    "CLAVE_CLIENTE = 'NUEVO01' AND ROL_CLAVE_CLI_ID = 2",
                    {cliente_id}),
              1);

    const auto before = customers();
    // A resend must return the id of the first upload and add no customer.
    EXPECT_EQ(upload_customers(customer("Tienda Peña", "NUEVO01")).body, r.body);
    EXPECT_EQ(customers(), before);

    const Reply d = upload_consignees(consignee("Tienda Peña", "NUEVO01", "Bodega Ñ", "Hidalgo"));
    const std::int32_t dir_id = std::stoi(d.body);
    ASSERT_GT(dir_id, 0) << d.body;
    // The empty interior number leaves its separator behind, hence the two blanks in "Hidalgo  5
    // Norte". Unlike the principal address, a consignee has a NULL second phone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DIRS_CLIENTES WHERE DIR_CLI_ID = ? AND CLIENTE_ID = ? "
                    "AND NOMBRE_CONSIG = 'Bodega Ñ' AND ES_DIR_PPAL = 'N' AND TELEFONO2 IS NULL "
                    "AND CALLE = 'Hidalgo  5 Norte' AND USAR_PARA_FACTURAR = 'N'",
                    {dir_id, cliente_id}),
              1);
    const auto dirs_before = addresses();
    // The same consignee at the same address counts as a resend and returns the first id.
    EXPECT_EQ(upload_consignees(consignee("Tienda Peña", "NUEVO01", "Bodega Ñ", "Hidalgo")).body,
              d.body);
    EXPECT_EQ(addresses(), dirs_before);
    // The same name at another address is refused; found by key alone when the name differs.
    EXPECT_EQ(upload_consignees(consignee("Otro nombre", "NUEVO01", "Bodega Ñ", "Morelos")).body,
              "El consignatario: \"Bodega Ñ\" del cliente Otro nombre se encuentra registrado.\r"
              "Al buscar valores default para los consignatarios.\r");
    EXPECT_EQ(addresses(), dirs_before);
}

TEST_F(CustomersTest, FailuresRollBackEveryItem) {
    const auto before = customers();
    // The first customer is valid and the second has an empty city id, which cannot be converted
    // to an integer. The reply names the failing customer, and the count below shows that the
    // first one was undone too.
    EXPECT_EQ(upload_customers(customer("Cliente Uno", "NUEVO11") +
                               customer("Cliente Dos", "NUEVO12", ""))
                  .body,
              "Could not convert variant of type (Null) into type (Integer)\r"
              "Insertar dirección\rCliente: Cliente Dos\r");
    // An unknown agent fails here for want of a seller and collector, so the text differs from
    // that of the visit and consignee uploads.
    EXPECT_EQ(upload_customers(customer("Cliente Uno", "NUEVO11"), "NADIE").body,
              "Configure el vendedor y cobrador del Agente: \rAl buscar configuración del "
              "agente.\r");
    EXPECT_EQ(customers(), before);

    // Neither the name nor the key matches a customer, so there is nothing to attach the address
    // to.
    EXPECT_EQ(upload_consignees(consignee("Nadie", "NOHAY", "Casa", "Sur")).body,
              "El nombre: \"Nadie\"  ó la clave \"NOHAY\" del cliente NO se encuentra "
              "registrado.\rAl buscar valores default para los consignatarios.\r");
    // The item is the one refused just above, yet the reply is about the agent: the agent is
    // looked up before the customer.
    EXPECT_EQ(upload_consignees(consignee("Nadie", "NOHAY", "Casa", "Sur"), "NADIE").body,
              "No existe un agente con la clave: NADIE\r\r");
}

}  // namespace
