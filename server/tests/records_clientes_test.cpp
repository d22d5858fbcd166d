// The customer, customer-discount and address documents over loopback.
#include <gtest/gtest.h>

#include "server/tests/records_support.h"

using namespace velmor;
using namespace velmor::server::testing;

namespace {

// Checks the XML that GetCatClientes, GetCatCliArt, GetCatCliLinGru and GetCatDirsClientes return,
// against customers, addresses, charges and discount policies stored once for the suite. Customer
// 2001 has data behind most fields, 2002 has hardly any, 2003 has an address without a full
// location and 2004 a name that must be refused. Tests read parsed children where values matter,
// and the raw reply where the exact body or the status does. They share the rows, so the test that
// changes DiasGracia sets it back to 3, on which the balances of 2001 depend.
class CustomerDocumentTest : public ServerTest {
  protected:
    // The base function is hidden by this one and does not run unless it is called by name; it
    // goes first because the inserts need server().
    static void SetUpTestSuite() {
        ServerTest::SetUpTestSuite();
        // Due dates are relative to today. Charge 101 of customer 2001 is 1000 plus 160 tax, due
        // 10 days ago, and payment 102 takes 160 off it by naming 101 in DOCTO_CC_ACR_ID; a charge
        // names itself in that column. Charge 103 is 50, due 2 days ago, and charge 104 is 200,
        // due in 5 days. Countries, states and cities are stored before the addresses that point
        // to them.
        server().execute({
            "INSERT INTO PAISES (PAIS_ID, NOMBRE) VALUES (1, 'Mexico')",
            "INSERT INTO ESTADOS (ESTADO_ID, NOMBRE, PAIS_ID) VALUES (2, 'Sinaloa', 1)",
            "INSERT INTO CIUDADES (CIUDAD_ID, NOMBRE, ESTADO_ID) VALUES (3, 'Culiacan', 2)",
            "INSERT INTO CIUDADES (CIUDAD_ID, NOMBRE, ESTADO_ID) VALUES (4, 'Sin estado', NULL)",
            "INSERT INTO VIAS_EMBARQUE (VIA_EMBARQUE_ID, NOMBRE) VALUES (5, 'Reparto')",
            "INSERT INTO CONDICIONES_PAGO (COND_PAGO_ID, NOMBRE) VALUES (6, 'Credito 30')",
            "INSERT INTO VENDEDORES (VENDEDOR_ID, NOMBRE) VALUES (7, 'Ana')",
            "INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE, POSICION, ES_PREDET) "
            "VALUES (8, 'Lista', 1, 'S')",
            "INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE, POSICION) "
            "VALUES (9, 'Mayoreo', 2)",
            "INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) VALUES (1, 'DiasGracia', '3')",
            "INSERT INTO CONCEPTOS_CC (CONCEPTO_CC_ID, NOMBRE, NATURALEZA) "
            "VALUES (10, 'Venta', 'C')",
            "INSERT INTO CONCEPTOS_CC (CONCEPTO_CC_ID, NOMBRE, NATURALEZA) "
            "VALUES (11, 'Cobro', 'R')",
            // 2001: principal address, charges late 10 and 2 days and one not due, discounts.
            "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, CONTACTO1, LIMITE_CREDITO, COND_PAGO_ID, "
            "VENDEDOR_ID, PRECIO_EMPRESA_ID, NOTAS) "
            "VALUES (2001, 'Abarrotes Luna', 'Luis' || ASCII_CHAR(31), 5000, 6, 7, 9, 'Nota')",
            "INSERT INTO CLAVES_CLIENTES VALUES (12, 'C-2001', 2001, 2)",
            "INSERT INTO LIBRES_CLIENTES VALUES (2001, 3)",
            "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, CIUDAD_ID, "
            "TELEFONO1, EMAIL, VIA_EMBARQUE_ID, ES_DIR_PPAL) VALUES (13, 2001, 'Principal', "
            "'Juarez 10', 3, '667 100', 'luna@correo.mx', 5, 'S')",
            "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, "
            "CODIGO_POSTAL, CIUDAD_ID, ES_DIR_PPAL) VALUES (14, 2001, 'Bodega', NULL, NULL, 3, "
            "'N')",
            "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, RFC_CURP, "
            "CIUDAD_ID, TELEFONO1, EMAIL, VIA_EMBARQUE_ID, ES_DIR_PPAL) VALUES (15, 2001, "
            "'Sucursal', 'Norte ' || ASCII_CHAR(31) || '5', 'XAXX010101000', 3, '1', 'e', 5, "
            "'N')",
            "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, ES_DIR_PPAL) "
            "VALUES (16, 2001, 'Mal' || ASCII_CHAR(31) || 'a', 'N')",
            "INSERT INTO DOCTOS_CC (DOCTO_CC_ID, CONCEPTO_CC_ID, FOLIO, NATURALEZA_CONCEPTO, "
            "FECHA, CLIENTE_ID) VALUES (101, 10, 'F1', 'C', CURRENT_DATE - 40, 2001)",
            "INSERT INTO IMPORTES_DOCTOS_CC (IMPTE_DOCTO_CC_ID, DOCTO_CC_ID, TIPO_IMPTE, "
            "DOCTO_CC_ACR_ID, IMPORTE, IMPUESTO) VALUES (201, 101, 'C', 101, 1000, 160)",
            "INSERT INTO VENCIMIENTOS_CARGOS_CC VALUES (101, CURRENT_DATE - 10, 100)",
            "INSERT INTO DOCTOS_CC (DOCTO_CC_ID, CONCEPTO_CC_ID, FOLIO, NATURALEZA_CONCEPTO, "
            "FECHA, CLIENTE_ID) VALUES (102, 11, 'Z1', 'R', CURRENT_DATE - 20, 2001)",
            "INSERT INTO IMPORTES_DOCTOS_CC (IMPTE_DOCTO_CC_ID, DOCTO_CC_ID, FECHA, TIPO_IMPTE, "
            "DOCTO_CC_ACR_ID, IMPORTE, IMPUESTO) "
            "VALUES (202, 102, CURRENT_DATE - 20, 'R', 101, 160, 0)",
            "INSERT INTO DOCTOS_CC (DOCTO_CC_ID, CONCEPTO_CC_ID, FOLIO, NATURALEZA_CONCEPTO, "
            "FECHA, CLIENTE_ID) VALUES (103, 10, 'F2', 'C', CURRENT_DATE - 17, 2001)",
            "INSERT INTO IMPORTES_DOCTOS_CC (IMPTE_DOCTO_CC_ID, DOCTO_CC_ID, TIPO_IMPTE, "
            "DOCTO_CC_ACR_ID, IMPORTE, IMPUESTO) VALUES (203, 103, 'C', 103, 50, 0)",
            "INSERT INTO VENCIMIENTOS_CARGOS_CC VALUES (103, CURRENT_DATE - 2, 100)",
            "INSERT INTO DOCTOS_CC (DOCTO_CC_ID, CONCEPTO_CC_ID, FOLIO, NATURALEZA_CONCEPTO, "
            "FECHA, CLIENTE_ID) VALUES (104, 10, 'F3', 'C', CURRENT_DATE, 2001)",
            "INSERT INTO IMPORTES_DOCTOS_CC (IMPTE_DOCTO_CC_ID, DOCTO_CC_ID, TIPO_IMPTE, "
            "DOCTO_CC_ACR_ID, IMPORTE, IMPUESTO) VALUES (204, 104, 'C', 104, 200, 0)",
            "INSERT INTO VENCIMIENTOS_CARGOS_CC VALUES (104, CURRENT_DATE + 5, 100)",
            "INSERT INTO POLITICAS_DSCTO_CLI VALUES (301, 2001, 'B', NULL, 10, 'N', "
            "CURRENT_DATE - 1, NULL)",
            "INSERT INTO POLITICAS_DSCTO_CLI VALUES (302, 2001, 'B', NULL, 5, 'N', "
            "CURRENT_DATE - 1, NULL)",
            "INSERT INTO POLITICAS_DSCTO_CLI VALUES (303, 2001, 'A', 900, 10, 'N', "
            "CURRENT_DATE - 1, NULL)",
            "INSERT INTO POLITICAS_DSCTO_CLI VALUES (304, 2001, 'A', 900, 5, 'N', "
            "CURRENT_DATE - 1, NULL)",
            "INSERT INTO POLITICAS_DSCTO_CLI VALUES (305, 2001, 'A', 800, 3, 'S', "
            "CURRENT_DATE - 1, NULL)",
            "INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE) VALUES (70, 'Lácteos')",
            "INSERT INTO POLITICAS_DSCTO_CLI VALUES (306, 2001, 'L', 70, 4, 'N', "
            "CURRENT_DATE - 1, NULL)",
            "INSERT INTO POLITICAS_DSCTO_CLI VALUES (307, 2001, 'A', 700, 9, 'N', "
            "CURRENT_DATE - 9, CURRENT_DATE - 2)",
            // 2002: no address, no charges, an exclusive 7 among 10.
            "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (2002, 'Tienda Sol')",
            "INSERT INTO POLITICAS_DSCTO_CLI VALUES (311, 2002, 'B', NULL, 10, 'N', "
            "CURRENT_DATE, NULL)",
            "INSERT INTO POLITICAS_DSCTO_CLI VALUES (312, 2002, 'B', NULL, 7, 'S', "
            "CURRENT_DATE, NULL)",
            // 2003: principal address in a city without a state; 2004: invalid name.
            "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (2003, 'Kiosco')",
            "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, CIUDAD_ID, "
            "ES_DIR_PPAL) VALUES (17, 2003, 'Principal', 'Rio 2', 4, 'S')",
            "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (2004, 'Ma' || ASCII_CHAR(31) || "
            "'l')",
        });
    }
    // The document is passed in because the returned node merely refers to it: doc must outlive
    // each use of the node, and using it for a second customer makes the first node invalid.
    static pugi::xml_node customer(documents::XmlDocument& doc, int id) {
        doc = document_of(server(), "GetCatClientes", {std::to_string(id)});
        return first_item(doc);
    }
};

// Customer 2001 reaches its payment terms, salesperson and price list through its own ids, and its
// street, phone, email, shipping route and city through the principal address. Its three other
// addresses must not show up here.
TEST_F(CustomerDocumentTest, RichCustomerInOrder) {
    documents::XmlDocument doc;
    const pugi::xml_node c = customer(doc, 2001);
    // The full list is compared, so a field without a value still needs its place: tipo_cliente is
    // empty for this customer and is sent all the same.
    EXPECT_EQ(child_names(c), (std::vector<std::string>{"cliente_id",
                                                        "nombre",
                                                        "contacto1",
                                                        "estatus",
                                                        "causa_susp",
                                                        "condicion_pago",
                                                        "tipo_cliente",
                                                        "zona_cliente",
                                                        "cobrador",
                                                        "vendedor",
                                                        "notas",
                                                        "diaVisita",
                                                        "ventas",
                                                        "cobros",
                                                        "descuento",
                                                        "direccion",
                                                        "anticipos",
                                                        "email",
                                                        "telefono1",
                                                        "via_embarque",
                                                        "ciud_est_pais",
                                                        "dias_atraso",
                                                        "nombre_precio",
                                                        "es_exclusivo",
                                                        "credito_disponible",
                                                        "saldo_vencido",
                                                        "saldo_por_vencer",
                                                        "clave_cliente"}));
    // The two general policies of 10 and 5 compound: 0.90 * 0.95 = 0.855, so descuento is 14.5
    // percent and not 15. Discounts and balances carry six decimals, while ventas, cobros and
    // anticipos are a plain 0. The contact is stored with ASCII 31 at its end, which is dropped
    // before sending.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"cliente_id", "2001"},
        {"nombre", "Abarrotes Luna"},
        {"contacto1", "Luis"},
        {"estatus", "A"},
        {"condicion_pago", "Credito 30"},
        {"tipo_cliente", ""},
        {"vendedor", "Ana"},
        {"diaVisita", "3"},
        {"ventas", "0"},
        {"cobros", "0"},
        {"anticipos", "0"},
        {"descuento", "14.500000"},
        {"es_exclusivo", "N"},
        {"direccion", "Juarez 10"},
        {"via_embarque", "Reparto"},
        {"ciud_est_pais", "Culiacan,Sinaloa,Mexico"},
        {"telefono1", "667 100"},
        {"email", "luna@correo.mx"},
        {"dias_atraso", "10"},  // 10 days late; the 3 days of grace move only the balances
        {"nombre_precio", "Mayoreo"},
        {"credito_disponible", "5000.000000"},
        {"saldo_vencido", "1000.000000"},    // 1160 less 160 paid, 10 days late
        {"saldo_por_vencer", "250.000000"},  // not due 200, within grace 50
        {"clave_cliente", "C-2001"},
    };
    // The lateness sent is that of charge 101, neither the 2 days of charge 103 nor a sum of both.
    // Overdue and not yet due add up to the 1250 owed, so each charge falls on one side.
    // credito_disponible comes out as the full limit of 5000, not reduced by that debt.
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(child(c, name), value) << name;
    }
}

// Customer 2002 has no address, charge, key or visit day, and the fields that depend on them stay
// in the document as empty text or as zero. With no price list of its own, it gets the name of the
// list marked ES_PREDET 'S'. Its policies are 10 and an exclusive 7; the exclusive one applies
// alone, although it is the lower.
TEST_F(CustomerDocumentTest, CustomerVariants) {
    documents::XmlDocument doc;
    const pugi::xml_node sol = customer(doc, 2002);
    const std::vector<std::pair<const char*, const char*>> sin_direccion = {
        {"direccion", ""},
        {"via_embarque", ""},
        {"ciud_est_pais", ""},
        {"telefono1", ""},
        {"email", ""},
        {"dias_atraso", "0"},
        {"diaVisita", "0"},
        {"descuento", "7.000000"},
        {"es_exclusivo", "S"},
        {"nombre_precio", "Lista"},
        {"saldo_vencido", "0.000000"},
        {"clave_cliente", ""},
    };
    for (const auto& [name, value] : sin_direccion) {
        EXPECT_EQ(child(sol, name), value) << name;
    }
    // A city without a state gives an empty ciud_est_pais, not the city name alone or a text with
    // bare commas. The street is still sent, so the lookup of the location must not drop the
    // address. Customer 2003 has no policy, which gives a descuento of 0, again with six decimals.
    documents::XmlDocument doc3;
    const pugi::xml_node kiosco = customer(doc3, 2003);
    EXPECT_EQ(child(kiosco, "direccion"), "Rio 2");
    EXPECT_EQ(child(kiosco, "ciud_est_pais"), "");
    EXPECT_EQ(child(kiosco, "descuento"), "0.000000");
}

// A DiasGracia that is not a number is taken as 0 days and the request still succeeds. Without
// grace, charge 103 moves to the overdue side: 1000 + 50 = 1050. The days late stay at 10 because
// they are counted from the due date, with or without grace.
TEST_F(CustomerDocumentTest, GraceSettingNotANumberCountsAsZero) {
    server().execute({"UPDATE KXRUTA_CONFIG SET VALOR = 'tres' WHERE NOMBRE = 'DiasGracia'"});
    documents::XmlDocument doc;
    const pugi::xml_node c = customer(doc, 2001);
    // Put back before the checks, since the balances expected for the rich customer need the 3
    // days. The node c stays usable: it reads from doc and not from the database.
    server().execute({"UPDATE KXRUTA_CONFIG SET VALOR = '3' WHERE NOMBRE = 'DiasGracia'"});
    EXPECT_EQ(child(c, "dias_atraso"), "10");
    EXPECT_EQ(child(c, "saldo_vencido"), "1050.000000");  // 2 days late is now overdue
}

// A request with nothing to send succeeds with status 200 and a root written as an opening and a
// closing tag. Bodies are compared as text, so the XML declaration in front of the root is checked
// too; the article document answers without one.
TEST_F(CustomerDocumentTest, UnknownIdsAnswerTheRootAlone) {
    struct Case {
        const char* method;
        std::vector<std::string> params;
        const char* body;
    };
    // Not each id here is unknown. Customer 2002 exists, but its policies are of the general type
    // 'B', so GetCatCliArt has no article to list.
    const std::vector<Case> cases = {
        {"GetCatClientes",
         {"999"},
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Clientes></Clientes>"},
        {"GetCatCliArt", {"2002"}, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CliArts></CliArts>"},
        {"GetCatDirsClientes",
         {"999"},
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DirsClientes></DirsClientes>"},
        // A principal address travels in its customer's document.
        {"GetCatDirsClientes",
         {"13"},
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DirsClientes></DirsClientes>"},
    };
    for (const Case& c : cases) {
        const Reply r = server().call(c.method, c.params);
        EXPECT_EQ(r.status, 200) << c.method;
        // The parameter is printed next to the method because GetCatDirsClientes occurs in two
        // cases.
        EXPECT_EQ(r.body, c.body) << c.method << " " << c.params[0];
    }
}

// GetCatCliArt sends one item per article and not one per policy: policies 303 and 304 both
// concern article 900 and merge into 14.5, the compound of 10 and 5. The exclusive 3 on article
// 800 leaves 900 untouched. Policy 307, on article 700, ended two days ago and gives no item. The
// customer's general discounts are not mixed into these figures.
TEST_F(CustomerDocumentTest, DiscountsPerArticleLineAndGroup) {
    documents::XmlDocument arts = document_of(server(), "GetCatCliArt", {"2001"});
    std::vector<std::vector<std::string>> items;
    for (pugi::xml_node i : arts.document_element().children()) {
        EXPECT_EQ(child_names(i), (std::vector<std::string>{"cliente_id", "articulo_id",
                                                            "es_exclusivo", "descuento"}));
        items.push_back({child(i, "cliente_id"), child(i, "articulo_id"), child(i, "es_exclusivo"),
                         child(i, "descuento")});
    }
    // Article 800 comes before 900 although the policies of 900 were stored first, so the order
    // does not follow the stored rows.
    EXPECT_EQ(items, (std::vector<std::vector<std::string>>{{"2001", "800", "S", "3.000000"},
                                                            {"2001", "900", "N", "14.500000"}}));

    documents::XmlDocument lineas = document_of(server(), "GetCatCliLinGru", {"2001", "L"});
    const pugi::xml_node l = first_item(lineas);
    EXPECT_EQ(child(l, "grupoLinea"), "Lácteos");  // the name the articles carry
    EXPECT_EQ(child(l, "descuento"), "4.000000");
    EXPECT_FALSE(l.next_sibling());
    // Customer 2001 has no policy on a group, so the root has no child and first_item gives a null
    // node, which tests as false.
    documents::XmlDocument grupos = document_of(server(), "GetCatCliLinGru", {"2001", "G"});
    EXPECT_FALSE(first_item(grupos));
}

// Address 14 is stored with little more than a name and a city. Missing values are marked in two
// ways: street, shipping route, phone and email are sent as SIN VALOR, while postal code and
// rfc_curp are sent empty. The choice belongs to the field, so code that handles blanks in one
// place has to keep the two groups apart. The city has the same city, state, country form as in
// the customer document.
TEST_F(CustomerDocumentTest, ConsigneeAddress) {
    documents::XmlDocument doc = document_of(server(), "GetCatDirsClientes", {"14"});
    const pugi::xml_node d = first_item(doc);
    EXPECT_EQ(child_names(d),
              (std::vector<std::string>{"dir_cli_id", "cliente_id", "nombre_consig", "calle",
                                        "codigo_postal", "rfc_curp", "via_embarque", "ciudad",
                                        "telefono1", "email"}));
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"dir_cli_id", "14"},          {"cliente_id", "2001"},
        {"nombre_consig", "Bodega"},   {"calle", "SIN VALOR"},
        {"codigo_postal", ""},         {"rfc_curp", ""},
        {"via_embarque", "SIN VALOR"}, {"ciudad", "Culiacan,Sinaloa,Mexico"},
        {"telefono1", "SIN VALOR"},    {"email", "SIN VALOR"},
    };
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(child(d, name), value) << name;
    }
    // In address 15 the control character sits between 'Norte ' and '5'. It is removed and the
    // space before it stays, so the street reads Norte 5. Its rfc_curp has a value and shows that
    // the field is not simply left blank.
    documents::XmlDocument doc15 = document_of(server(), "GetCatDirsClientes", {"15"});
    EXPECT_EQ(child(first_item(doc15), "calle"), "Norte 5");
    EXPECT_EQ(child(first_item(doc15), "rfc_curp"), "XAXX010101000");
}

// Names are checked and not cleaned: ASCII 31 inside one fails the whole request, whereas the same
// character in contacto1 or calle is just removed. The rule holds for the customer and for the
// consignee of an address.
TEST_F(CustomerDocumentTest, InvalidNamesFailWithStatus500) {
    struct Case {
        const char* method;
        const char* id;
        const char* message;
    };
    // The message names the kind of record and the field, then quotes the value without the
    // character: 'Ma', 31, 'l' reads Mal, and 'Mal', 31, 'a' reads Mala.
    for (const Case& c :
         {Case{"GetCatClientes", "2004",
               "El Cliente tiene en Nombre caracteres inválidos Valor: Mal"},
          Case{"GetCatDirsClientes", "16",
               "El Consignatario tiene en Nombre caracteres inválidos Valor: Mala"}}) {
        const Reply r = server().call(c.method, {c.id});
        EXPECT_EQ(r.status, 500) << c.method;
        EXPECT_EQ(r.body, server::error_object("error", c.message));
    }
}

}  // namespace
