// The customer documents: the customer with its principal address, days late, price list,
// general discount and balances; its article, line and group discounts; a consignee address.
#include <stdexcept>

#include "messages/documents/clientes.h"
#include "messages/documents/dirs_clientes.h"
#include "server/call.h"
#include "server/erp_config.h"
#include "server/methods_records.h"
#include "server/methods_records_rows.h"

namespace velmor::server {

namespace {

namespace rows = records::rows;
using records::checked;
using records::cleaned;
using text::Decimal;

constexpr std::string_view kClienteSql =
    "SELECT C.CLIENTE_ID, C.NOMBRE, C.CONTACTO1, C.ESTATUS, C.CAUSA_SUSP, "
    "CP.NOMBRE AS CONDICION_PAGO, TC.NOMBRE AS TIPO_CLIENTE, ZC.NOMBRE AS ZONA_CLIENTE, "
    "CB.NOMBRE AS COBRADOR, VE.NOMBRE AS VENDEDOR, C.NOTAS, C.LIMITE_CREDITO, LC.DIA_DE_VISITA "
    "FROM CLIENTES C "
    "LEFT JOIN CONDICIONES_PAGO CP ON CP.COND_PAGO_ID = C.COND_PAGO_ID "
    "LEFT JOIN TIPOS_CLIENTES TC ON TC.TIPO_CLIENTE_ID = C.TIPO_CLIENTE_ID "
    "LEFT JOIN ZONAS_CLIENTES ZC ON ZC.ZONA_CLIENTE_ID = C.ZONA_CLIENTE_ID "
    "LEFT JOIN COBRADORES CB ON CB.COBRADOR_ID = C.COBRADOR_ID "
    "LEFT JOIN VENDEDORES VE ON VE.VENDEDOR_ID = C.VENDEDOR_ID "
    "LEFT JOIN LIBRES_CLIENTES LC ON LC.CLIENTE_ID = C.CLIENTE_ID "
    "WHERE C.CLIENTE_ID = :CLIENTE_ID";
constexpr std::string_view kDireccionPpalSql =
    "SELECT D.CALLE, V.NOMBRE AS VIA_EMBARQUE, F.NOMBRE || ',' || E.NOMBRE || ',' || P.NOMBRE "
    "AS CIUDAD, D.TELEFONO1, D.EMAIL FROM DIRS_CLIENTES D "
    "LEFT JOIN VIAS_EMBARQUE V ON V.VIA_EMBARQUE_ID = D.VIA_EMBARQUE_ID "
    "LEFT JOIN CIUDADES F ON F.CIUDAD_ID = D.CIUDAD_ID "
    "LEFT JOIN ESTADOS E ON E.ESTADO_ID = F.ESTADO_ID "
    "LEFT JOIN PAISES P ON P.PAIS_ID = E.PAIS_ID "
    "WHERE D.CLIENTE_ID = :CLIENTE_ID AND D.ES_DIR_PPAL = 'S'";
constexpr std::string_view kAtrasoSql =
    "SELECT MAX(C.ATRASO) AS ATRASO FROM CARGOS_CLIENTE(:CLIENTE_ID, 'NOW', 'NOW', 'N', 'S') C";
constexpr std::string_view kPrecioSql =
    "SELECT NOMBRE_PRECIO FROM GET_PRECIO_ID_CLI(:CLIENTE_ID, 'NOW')";
constexpr std::string_view kPoliticasSql =
    "SELECT C.DESCUENTO, C.ES_EXCLUSIVO FROM KXRUTA_GET_POLS_DSCTO_ARTCLI(:CLIENTE_ID, 'NOW', "
    ":TIPO) C";
constexpr std::string_view kSaldosSql =
    "SELECT S.SALDO_VENCIDO_PER2 + S.SALDO_VENCIDO_PER3 AS SALDO_VENCIDO, "
    "S.SALDO_X_VENCER + S.SALDO_VENCIDO_PER1 AS SALDO_VENCER "
    "FROM ORSP_CL_ANTSAL_CLI_QV(:CLIENTE_ID, 'NOW', 'NOW', CAST(:DIAS_GRACIA AS INTEGER) + 1, "
    "'N', 'S') S";
constexpr std::string_view kClaveSql = "SELECT CLAVE_CLIENTE FROM GET_CLAVE_CLI(:CLIENTE_ID)";
constexpr std::string_view kIdsPoliticasSql =
    "SELECT C.ID FROM KXRUTA_GET_POLS_DSCTO_ARTCLI(:CLIENTE_ID, 'NOW', :TIPO) C GROUP BY C.ID ";
constexpr std::string_view kPoliticasIdSql =
    "SELECT C.DESCUENTO, C.ES_EXCLUSIVO FROM KXRUTA_GET_POLS_DSCTO_ARTCLI(:CLIENTE_ID, 'NOW', "
    ":TIPO) C WHERE C.ID = :ID";
constexpr std::string_view kDireccionSql =
    "SELECT D.DIR_CLI_ID, D.CLIENTE_ID, D.NOMBRE_CONSIG, COALESCE(D.CALLE, 'SIN VALOR') AS CALLE, "
    "D.CODIGO_POSTAL, D.RFC_CURP, COALESCE(V.NOMBRE, 'SIN VALOR') AS VIA_EMBARQUE, "
    "F.NOMBRE || ',' || E.NOMBRE || ',' || P.NOMBRE AS CIUDAD, "
    "COALESCE(D.TELEFONO1, 'SIN VALOR') AS TELEFONO1, COALESCE(D.EMAIL, 'SIN VALOR') AS EMAIL "
    "FROM DIRS_CLIENTES D "
    "LEFT JOIN VIAS_EMBARQUE V ON V.VIA_EMBARQUE_ID = D.VIA_EMBARQUE_ID "
    "LEFT JOIN CIUDADES F ON F.CIUDAD_ID = D.CIUDAD_ID "
    "LEFT JOIN ESTADOS E ON E.ESTADO_ID = F.ESTADO_ID "
    "LEFT JOIN PAISES P ON P.PAIS_ID = E.PAIS_ID "
    "WHERE D.ES_DIR_PPAL <> 'S' AND D.DIR_CLI_ID = :DIR_CLI_ID";

// The combined discount of the policy rows the statement returns.
records::DiscountRule discount_of(db::Statement& q) {
    q.open();
    records::DiscountRule rule;
    while (q.fetch()) {
        rule.add(rows::decimal(q, "DESCUENTO"), rows::text(q, "ES_EXCLUSIVO") == "S");
    }
    q.close();
    return rule;
}

template <class Item>
void write_discount(const Item& item, const records::DiscountRule& rule) {
    item.Set_Es_exclusivo(rule.exclusivo() ? "S" : "N");
    item.Set_Descuento(records::amount_text(rule.percentage()));
}

void write_customer(db::Transaction& tr, const db::Statement& c,
                    const documents::TXMLClienteType& item, std::int32_t dias_gracia) {
    const std::int32_t id = rows::integer(c, "CLIENTE_ID");
    item.Set_Cliente_id(id);
    item.Set_Nombre(checked(rows::text(c, "NOMBRE"), "Cliente", "Nombre"));
    item.Set_Contacto1(cleaned(rows::text(c, "CONTACTO1")));
    item.Set_Estatus(cleaned(rows::text(c, "ESTATUS")));
    item.Set_Causa_susp(cleaned(rows::text(c, "CAUSA_SUSP")));
    item.Set_Condicion_pago(cleaned(rows::text(c, "CONDICION_PAGO")));
    item.Set_Tipo_cliente(cleaned(rows::text(c, "TIPO_CLIENTE")));
    item.Set_Zona_cliente(cleaned(rows::text(c, "ZONA_CLIENTE")));
    item.Set_Cobrador(cleaned(rows::text(c, "COBRADOR")));
    item.Set_Vendedor(cleaned(rows::text(c, "VENDEDOR")));
    item.Set_Notas(cleaned(rows::text(c, "NOTAS")));
    item.Set_DiaVisita(rows::integer(c, "DIA_DE_VISITA"));
    item.Set_Ventas("0");
    item.Set_Cobros("0");
    item.Set_Descuento("0");
    item.Set_Direccion("");
    item.Set_Anticipos("0");
    item.Set_Email("");
    item.Set_Telefono1("");

    {
        db::Statement q = db::Statement::kept(tr, kDireccionPpalSql);
        q.set("CLIENTE_ID", id);
        q.open();
        const bool hay = q.fetch();
        const auto text = [&](std::string_view column) {
            return hay ? cleaned(rows::text(q, column)) : std::string();
        };
        item.Set_Direccion(text("CALLE"));
        item.Set_Via_embarque(text("VIA_EMBARQUE"));
        item.Set_Ciud_est_pais(text("CIUDAD"));
        item.Set_Telefono1(text("TELEFONO1"));
        item.Set_Email(text("EMAIL"));
    }
    {
        db::Statement q = db::Statement::kept(tr, kAtrasoSql);
        q.set("CLIENTE_ID", id);
        q.open();
        // The days of the oldest charge late, as the customer block counts them: the days of
        // grace move the balances only.
        item.Set_Dias_atraso(q.fetch() ? rows::integer(q, "ATRASO") : 0);
    }
    {
        db::Statement q = db::Statement::kept(tr, kPrecioSql);
        q.set("CLIENTE_ID", id);
        q.open();
        item.Set_Nombre_precio(q.fetch() ? cleaned(rows::text(q, "NOMBRE_PRECIO")) : "");
    }
    {
        db::Statement q = db::Statement::kept(tr, kPoliticasSql);
        q.set("CLIENTE_ID", id);
        q.set("TIPO", "B");
        write_discount(item, discount_of(q));
    }
    item.Set_Credito_disponible(records::amount_text(rows::decimal(c, "LIMITE_CREDITO")));
    {
        db::Statement q = db::Statement::kept(tr, kSaldosSql);
        q.set("CLIENTE_ID", id);
        q.set("DIAS_GRACIA", dias_gracia);
        q.open();
        const bool hay = q.fetch();
        item.Set_Saldo_vencido(
            records::amount_text(hay ? rows::decimal(q, "SALDO_VENCIDO") : Decimal()));
        item.Set_Saldo_por_vencer(
            records::amount_text(hay ? rows::decimal(q, "SALDO_VENCER") : Decimal()));
    }
    {
        db::Statement q = db::Statement::kept(tr, kClaveSql);
        q.set("CLIENTE_ID", id);
        q.open();
        item.Set_Clave_cliente(q.fetch() ? rows::text(q, "CLAVE_CLIENTE") : "");
    }
}

// One item per distinct policy id of the type, with its combined discount.
template <class List, class SetId>
void write_policies(Call& call, std::string_view tipo, const List& list, SetId set_id) {
    db::Transaction& tr = call.transaction();
    const std::int32_t cliente = call.integer("ClienteID");
    db::Statement ids = db::Statement::kept(tr, kIdsPoliticasSql);
    ids.set("CLIENTE_ID", cliente);
    ids.set("TIPO", tipo);
    ids.open();
    db::Statement politicas = db::Statement::kept(tr, kPoliticasIdSql);
    politicas.set("CLIENTE_ID", cliente);
    politicas.set("TIPO", tipo);
    while (ids.fetch()) {
        const auto item = list.Add();
        item.Set_Cliente_id(cliente);
        set_id(item, ids);
        politicas.set("ID", ids.get_text(0));  // an article id, or a line or group name
        write_discount(item, discount_of(politicas));
    }
}

}  // namespace

void GetCatClientes(Call& call) {
    call.set_text("Error", "");
    db::Transaction& tr = call.transaction();
    if (!dia_de_visita_registrado(tr)) {
        call.roll_back();
        call.set_text("Error", std::string(kFaltaDiaDeVisita));
        call.reply(std::string(kFaltaDiaDeVisita));
        return;
    }
    const std::int32_t dias_gracia = grace_days(tr);
    db::Statement c = db::Statement::kept(tr, kClienteSql);
    c.set("CLIENTE_ID", call.integer("ClienteID"));
    c.open();
    documents::XmlDocument doc = documents::XmlDocument::with_root("Clientes");
    const auto list = documents::GetClientes(doc);
    while (c.fetch()) {
        write_customer(tr, c, list.Add(), dias_gracia);
    }
    call.reply(doc.GetXML(), ReplyKind::Xml);
}

void GetCatCliArt(Call& call) {
    documents::XmlDocument doc = documents::XmlDocument::with_root("CliArts");
    write_policies(call, "A", documents::GetCliArts(doc),
                   [](const documents::TXMLCliArtType& item, const db::Statement& ids) {
                       item.Set_Articulo_id(ids.get_int32(0).value_or(0));
                   });
    call.reply(doc.GetXML(), ReplyKind::Xml);
}

void GetCatCliLinGru(Call& call) {
    documents::XmlDocument doc = documents::XmlDocument::with_root("CliLinGrus");
    write_policies(call, call.text("Tipo"), documents::GetCliLinGrus(doc),
                   [](const documents::TXMLCliLinGruType& item, const db::Statement& ids) {
                       item.Set_GrupoLinea(ids.get_text(0).value_or(""));
                   });
    call.reply(doc.GetXML(), ReplyKind::Xml);
}

void GetCatDirsClientes(Call& call) {
    call.set_text("Error", "");
    db::Statement q = call.statement(kDireccionSql);
    q.set("DIR_CLI_ID", call.integer("DirClienteID"));
    q.open();
    documents::XmlDocument doc = documents::XmlDocument::with_root("DirsClientes");
    const auto list = documents::GetDirsClientes(doc);
    while (q.fetch()) {
        const auto item = list.Add();
        item.Set_Dir_cli_id(rows::integer(q, "DIR_CLI_ID"));
        item.Set_Cliente_id(rows::integer(q, "CLIENTE_ID"));
        item.Set_Nombre_consig(checked(rows::text(q, "NOMBRE_CONSIG"), "Consignatario", "Nombre"));
        item.Set_Calle(cleaned(rows::text(q, "CALLE")));
        item.Set_Codigo_postal(cleaned(rows::text(q, "CODIGO_POSTAL")));
        item.Set_Rfc_curp(cleaned(rows::text(q, "RFC_CURP")));
        item.Set_Via_embarque(cleaned(rows::text(q, "VIA_EMBARQUE")));
        item.Set_Ciudad(cleaned(rows::text(q, "CIUDAD")));
        item.Set_Telefono1(cleaned(rows::text(q, "TELEFONO1")));
        item.Set_Email(cleaned(rows::text(q, "EMAIL")));
    }
    call.reply(doc.GetXML(), ReplyKind::Xml);
}

}  // namespace velmor::server
