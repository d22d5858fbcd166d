// The customer block: eight packets after the same last customer, the general one inserting
// or updating, the others spreading their values into the customer's columns.
#include "client/sync/block_road.h"

namespace velmor::sync {
namespace {

using documents::XmlNode;

// One update of a facet for every row whose customer is local.
template <class Bind>
void spread(BlockContext& b, int facet, std::string_view stage, std::string_view sql, Bind&& bind) {
    b.stage = std::string(stage);
    for (XmlNode r : packet_rows(*b.block.packets.at(facet))) {
        db::Statement& st = b.sql(sql);
        st.set("CLIENTE_ID", r.GetAttributeInt("CLIENTE_ID"));
        if (bind(st, r)) {
            b.sql.run(st);
        }
    }
}

void write_customers(BlockContext& b) {
    // Customers registered here and not uploaded yet survive the first load.
    if (b.number == 1 && b.from == 0) {
        b.sql.run(b.sql("DELETE FROM KXRUTA_CLIENTES WHERE ES_NUEVO IS DISTINCT FROM 'S'"));
    }
    b.stage = "Error al actualizar información general de clientes.";
    int k = 0;
    for (XmlNode r : packet_rows(*b.block.packets.at(0))) {
        auto bind = [&](db::Statement& st) {
            st.set("CLIENTE_ID", r.GetAttributeInt("CLIENTE_ID"));
            st.set("NOMBRE", r.GetAttribute("NOMBRE"));
            st.set("ESTATUS", r.GetAttribute("ESTATUS"));
            st.set("CONDICION_PAGO", r.GetAttribute("CONDICION_PAGO"));
            for (const char* c : {"CONTACTO1", "CAUSA_SUSP", "TIPO_CLIENTE", "ZONA_CLIENTE",
                                  "COBRADOR", "VENDEDOR", "NOTAS"}) {
                set_or_null(st, c, r.GetAttribute(c));
            }
            set_decimal(st, "LIMITE_CREDITO", r, "LIMITE_CREDITO");
        };
        db::Statement& up = b.sql(
            "UPDATE KXRUTA_CLIENTES SET NOMBRE = :NOMBRE, CONTACTO1 = :CONTACTO1, ESTATUS = "
            ":ESTATUS, CAUSA_SUSP = :CAUSA_SUSP, CONDICION_PAGO = :CONDICION_PAGO, TIPO_CLIENTE "
            "= :TIPO_CLIENTE, ZONA_CLIENTE = :ZONA_CLIENTE, COBRADOR = :COBRADOR, VENDEDOR = "
            ":VENDEDOR, NOTAS = :NOTAS, CREDITO_DISPONIBLE = :LIMITE_CREDITO WHERE CLIENTE_ID = "
            ":CLIENTE_ID");
        bind(up);
        if (b.sql.run(up) == 0) {
            db::Statement& in = b.sql(
                "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, CONTACTO1, ESTATUS, "
                "CAUSA_SUSP, CONDICION_PAGO, TIPO_CLIENTE, ZONA_CLIENTE, COBRADOR, VENDEDOR, "
                "NOTAS, VENTAS, COBROS, TELEFONO1, EMAIL, DESCUENTO, ES_EXCLUSIVO, DIRECCION, "
                "ANTICIPOS, CREDITO_DISPONIBLE, SALDO_VENCIDO, SALDO_POR_VENCER, NOMBRE_PRECIO, "
                "VIA_EMBARQUE, CIUD_EST_PAIS, DIAS_ATRASO, DIA_DE_VISITA, CLAVE_CLIENTE) VALUES "
                "(:CLIENTE_ID, :NOMBRE, :CONTACTO1, :ESTATUS, :CAUSA_SUSP, :CONDICION_PAGO, "
                ":TIPO_CLIENTE, :ZONA_CLIENTE, :COBRADOR, :VENDEDOR, :NOTAS, 0, 0, NULL, NULL, "
                "NULL, NULL, NULL, 0, :LIMITE_CREDITO, 0, 0, NULL, NULL, NULL, 0, 0, NULL)");
            bind(in);
            b.sql.run(in);
        }
        ++b.step.count;
        b.status.show(++k, r.GetAttribute("NOMBRE"));
    }
    spread(b, 1, "Error al actualizar días de visita de clientes.",
           "UPDATE KXRUTA_CLIENTES SET DIA_DE_VISITA = :V WHERE CLIENTE_ID = :CLIENTE_ID",
           [](db::Statement& st, const XmlNode& r) {
               st.set("V", r.GetAttributeInt("DIA_DE_VISITA"));
               return true;
           });
    spread(b, 2, "Error al actualizar direcciones de clientes.",
           "UPDATE KXRUTA_CLIENTES SET DIRECCION = :CALLE, VIA_EMBARQUE = :VIA_EMBARQUE, "
           "CIUD_EST_PAIS = :CIUDAD, TELEFONO1 = :TELEFONO1, EMAIL = :EMAIL WHERE CLIENTE_ID = "
           ":CLIENTE_ID",
           [](db::Statement& st, const XmlNode& r) {
               for (const char* c : {"CALLE", "VIA_EMBARQUE", "CIUDAD", "TELEFONO1", "EMAIL"}) {
                   set_or_null(st, c, r.GetAttribute(c));
               }
               return true;
           });
    spread(b, 3, "Error al actualizar días de atraso de clientes.",
           "UPDATE KXRUTA_CLIENTES SET DIAS_ATRASO = :V WHERE CLIENTE_ID = :CLIENTE_ID",
           [](db::Statement& st, const XmlNode& r) {
               st.set("V", r.GetAttributeInt("TATRASO"));
               return true;
           });
    spread(b, 4, "Error al actualizar claves de clientes.",
           "UPDATE KXRUTA_CLIENTES SET CLAVE_CLIENTE = :V WHERE CLIENTE_ID = :CLIENTE_ID",
           [](db::Statement& st, const XmlNode& r) {
               const std::string clave = r.GetAttribute("CLAVE_CLIENTE");
               st.set("V", clave);
               return clave != kSinValor;
           });
    spread(b, 5, "Error al actualizar saldos de clientes.",
           "UPDATE KXRUTA_CLIENTES SET SALDO_VENCIDO = :A, SALDO_POR_VENCER = :B WHERE "
           "CLIENTE_ID = :CLIENTE_ID",
           [](db::Statement& st, const XmlNode& r) {
               set_decimal(st, "A", r, "SALDO_VENCIDO");
               set_decimal(st, "B", r, "SALDO_VENCER");
               return true;
           });
    spread(b, 6, "Error al actualizar precios de clientes.",
           "UPDATE KXRUTA_CLIENTES SET NOMBRE_PRECIO = :V WHERE CLIENTE_ID = :CLIENTE_ID",
           [](db::Statement& st, const XmlNode& r) {
               st.set("V", r.GetAttribute("NOMBRE_PRECIO"));
               return true;
           });
    spread(b, 7, "Error al actualizar descuentos globales de clientes.",
           "UPDATE KXRUTA_CLIENTES SET DESCUENTO = :D, ES_EXCLUSIVO = :E WHERE CLIENTE_ID = "
           ":CLIENTE_ID",
           [](db::Statement& st, const XmlNode& r) {
               set_decimal(st, "D", r, "DESCUENTO");
               st.set("E", r.GetAttribute("ES_EXCLUSIVO"));
               return true;
           });
}

}  // namespace

BlockMember clientes_member() {
    BlockMember m;
    m.code = "CLIENTES";
    m.probe_method = "BuscarUltCliente";
    m.probe_key = m.general_key = "CLIENTE_ID";
    m.probe_failure = "Ocurrió un error al solicitar último id de clientes.\rError: ";
    m.probe_heading = "Error al buscar id de cliente. \r";
    m.probe_detail = "Error al buscar ID de cliente.";
    m.largest_sentence = "Ocurrió un error al buscar id de Cliente.";
    m.block_sentence = [](int n) {
        return "Ocurrió un error al actualizar el bloque " + std::to_string(n) +
               " del catálogo de Clientes.";
    };
    m.heading = "Error al sincronizar clientes: \r";
    auto facet = [](std::string method, std::string what, std::vector<std::string> before = {}) {
        return FacetRequest{std::move(method),
                            std::move(before),
                            {},
                            "Ocurrió un error al solicitar " + what + ".\rError: "};
    };
    m.facets = {facet("GetCClientes", "catálogo de clientes"),
                facet("GetLCClientes", "días de visita de clientes"),
                facet("GetDirClientes", "direcciones de clientes"),
                facet("GetDAtrasoClientes", "días de atraso de clientes"),
                facet("GetClaClientes", "claves de clientes"),
                facet("GetSaldosClientes", "saldos de clientes"),
                facet("GetPreciosClientes", "precios de clientes"),
                facet("GetDesctosClientes", "descuentos globales de clientes", {"B"})};
    m.write = write_customers;
    return m;
}

}  // namespace velmor::sync
