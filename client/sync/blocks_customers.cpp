// The customer block: eight packets after the same last customer, the general one inserting
// or updating, the others spreading their values into the customer's columns.
#include <map>
#include <optional>

#include "client/sync/block_road.h"
#include "platform/text/decimal.h"

namespace velmor::sync {
namespace {

using documents::XmlNode;
using text::Decimal;

// Scale of the discount factors while they are combined.
constexpr int kRatioScale = 12;

// Writes the general packet first, so that each of its customers has a row, then collects the
// other seven packets by customer and sends one UPDATE per customer. All eight packets are read
// without a test, so they must be present.
void write_customers(BlockContext& b) {
    // The stage names the step in progress and changes with each facet below.
    b.stage = "Error al actualizar información general de clientes.";
    int k = 0;
    for (XmlNode r : packet_rows(*b.block.packets.at(0))) {
        // Shared by the UPDATE and the INSERT, so both texts must use these parameter names.
        auto bind = [&](db::Statement& st) {
            st.set("CLIENTE_ID", r.GetAttributeInt("CLIENTE_ID"));
            st.set("NOMBRE", r.GetAttribute("NOMBRE"));
            st.set("ESTATUS", r.GetAttribute("ESTATUS"));
            st.set("CONDICION_PAGO", r.GetAttribute("CONDICION_PAGO"));
            for (const char* c : {"CONTACTO1", "CAUSA_SUSP", "TIPO_CLIENTE", "ZONA_CLIENTE",
                                  "COBRADOR", "VENDEDOR", "NOTAS"}) {
                set_or_null(st, c, r.GetAttribute(c));
            }
            // The credit limit has no column of its own here: both statements store it in
            // CREDITO_DISPONIBLE.
            set_decimal(st, "LIMITE_CREDITO", r, "LIMITE_CREDITO");
        };
        db::Statement& up = b.sql(
            "UPDATE KXRUTA_CLIENTES SET NOMBRE = :NOMBRE, CONTACTO1 = :CONTACTO1, ESTATUS = "
            ":ESTATUS, CAUSA_SUSP = :CAUSA_SUSP, CONDICION_PAGO = :CONDICION_PAGO, TIPO_CLIENTE "
            "= :TIPO_CLIENTE, ZONA_CLIENTE = :ZONA_CLIENTE, COBRADOR = :COBRADOR, VENDEDOR = "
            ":VENDEDOR, NOTAS = :NOTAS, CREDITO_DISPONIBLE = :LIMITE_CREDITO WHERE CLIENTE_ID = "
            ":CLIENTE_ID");
        bind(up);
        // No row changed means a customer not yet stored. The INSERT starts sales, collections,
        // advances and balances at 0 and leaves the address, price and discount columns NULL for
        // the facets to fill. The UPDATE does not touch those columns, so a known customer keeps
        // them until then.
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
    // Facets 2 to 8 gathered by customer: one update each instead of one per facet.
    struct Value {
        // A column's pending value, either text or number. With neither set, the column is named
        // in the UPDATE but nothing is bound to it.
        std::optional<std::string> text;
        std::optional<double> number;
        // Says which of the two optionals to look at when binding.
        bool is_number = false;
    };
    // Customer id, then column name. A second row of a facet for the same customer overwrites the
    // columns of the first.
    std::map<std::int32_t, std::map<std::string, Value>> all;
    auto each = [&](int facet, std::string_view stage, auto&& take) {
        b.stage = std::string(stage);
        for (XmlNode r : packet_rows(*b.block.packets.at(facet))) {
            // The subscript creates the customer's entry even if the facet then adds no column,
            // which is why empty entries are skipped before the update.
            take(all[r.GetAttributeInt("CLIENTE_ID")], r);
        }
    };
    auto text = [](const std::string& v) { return Value{v, std::nullopt, false}; };
    // The kSinValor marker gives a Value with nothing in it, so the column is still named in the
    // UPDATE, unlike a column that is left out and keeps its content.
    auto sin_valor = [](const std::string& v) {
        return v == kSinValor ? Value{} : Value{v, std::nullopt, false};
    };
    // An empty attribute becomes a number without a value, not a zero.
    auto number = [](const XmlNode& r, std::string_view attribute) {
        const std::string v = r.GetAttribute(attribute);
        return Value{std::nullopt,
                     v.empty() ? std::nullopt : std::optional<double>(documents::read_float(v)),
                     true};
    };
    each(1, "Error al actualizar días de visita de clientes.", [&](auto& c, const XmlNode& r) {
        // Read as an integer and carried as its decimal text, so 3 becomes "3"; the days overdue
        // below take the same way.
        c["DIA_DE_VISITA"] = text(std::to_string(r.GetAttributeInt("DIA_DE_VISITA")));
    });
    each(2, "Error al actualizar direcciones de clientes.", [&](auto& c, const XmlNode& r) {
        // The source names differ from the columns here: CALLE fills DIRECCION and CIUDAD fills
        // CIUD_EST_PAIS.
        c["DIRECCION"] = sin_valor(r.GetAttribute("CALLE"));
        c["VIA_EMBARQUE"] = sin_valor(r.GetAttribute("VIA_EMBARQUE"));
        c["CIUD_EST_PAIS"] = sin_valor(r.GetAttribute("CIUDAD"));
        c["TELEFONO1"] = sin_valor(r.GetAttribute("TELEFONO1"));
        c["EMAIL"] = sin_valor(r.GetAttribute("EMAIL"));
    });
    each(3, "Error al actualizar días de atraso de clientes.", [&](auto& c, const XmlNode& r) {
        c["DIAS_ATRASO"] = text(std::to_string(r.GetAttributeInt("TATRASO")));
    });
    each(4, "Error al actualizar claves de clientes.", [&](auto& c, const XmlNode& r) {
        const std::string clave = r.GetAttribute("CLAVE_CLIENTE");
        // Without a key the column is left out altogether, so the stored CLAVE_CLIENTE stays; the
        // address columns above are handled the other way.
        if (clave != kSinValor) {
            c["CLAVE_CLIENTE"] = text(clave);
        }
    });
    each(5, "Error al actualizar saldos de clientes.", [&](auto& c, const XmlNode& r) {
        c["SALDO_VENCIDO"] = number(r, "SALDO_VENCIDO");
        // The attribute is SALDO_VENCER, the column SALDO_POR_VENCER.
        c["SALDO_POR_VENCER"] = number(r, "SALDO_VENCER");
    });
    each(6, "Error al actualizar precios de clientes.", [&](auto& c, const XmlNode& r) {
        c["NOMBRE_PRECIO"] = text(r.GetAttribute("NOMBRE_PRECIO"));
    });
    // Several general policies of a customer combine as its own document combines them: an
    // exclusive one gives its discount, the others compound while none was exclusive.
    struct General {
        // Has two meanings. Until an exclusive policy appears it is the share of the price still
        // to be paid, starting at 1; afterwards it is the exclusive discount itself, as a
        // percentage.
        Decimal factor = Decimal::from_int(1);
        bool exclusivo = false;
    };
    // Kept across the rows of the facet, because the columns map holds just the resulting
    // percentage and not the factor needed to go on compounding.
    std::map<std::int32_t, General> general;
    each(7, "Error al actualizar descuentos globales de clientes.", [&](auto& c, const XmlNode& r) {
        General& g = general[r.GetAttributeInt("CLIENTE_ID")];
        const std::string v = r.GetAttribute("DESCUENTO");
        // Parsed as a decimal to avoid binary rounding; text that does not parse that way goes
        // through read_float. The argument of value_or is evaluated in either case, so read_float
        // runs for any non-empty discount.
        const Decimal descuento = v.empty() ? Decimal()
                                            : Decimal::parse(v).value_or(Decimal::from_double(
                                                  documents::read_float(v), kRatioScale));
        const Decimal uno = Decimal::from_int(1), cien = Decimal::from_int(100);
        // An exclusive policy discards what was compounded before it, and later ordinary policies
        // are ignored. Of several exclusive ones, the last row read stands.
        if (r.GetAttribute("ES_EXCLUSIVO") == "S") {
            g.exclusivo = true;
            g.factor = descuento;
        } else if (!g.exclusivo) {
            // Discounts of 10 and 5 give 1 x 0.90 = 0.90, then 0.90 x 0.95 = 0.855, which is a
            // total of 14.5 percent and not 15.
            g.factor = Decimal::multiply(
                g.factor, uno - Decimal::divide(descuento, cien, kRatioScale), kRatioScale);
        }
        // Worked out again after each row, so the last row of the customer leaves the final
        // figure. A factor of 0.855 gives (1 - 0.855) x 100 = 14.5, while an exclusive 20 is
        // already a percentage and stays 20.
        const Decimal pct =
            g.exclusivo ? g.factor : Decimal::multiply(uno - g.factor, cien, kRatioScale);
        c["DESCUENTO"] = Value{std::nullopt, pct.to_double(), true};
        c["ES_EXCLUSIVO"] = text(g.exclusivo ? "S" : "N");
    });
    // The updates below mix columns of several facets, so the stage goes back to the general text.
    b.stage = "Error al actualizar información general de clientes.";
    for (const auto& [id, columns] : all) {
        // Happens when the customer's only facet row carried no key; an UPDATE without columns
        // would not be valid.
        if (columns.empty()) {
            continue;
        }
        std::string set;
        // Each column name is also its parameter name, which lets the second loop bind from the
        // same map.
        for (const auto& [c, v] : columns) {
            set += (set.empty() ? "" : ", ") + c + " = :" + c;
        }
        db::Statement& st =
            b.sql("UPDATE KXRUTA_CLIENTES SET " + set + " WHERE CLIENTE_ID = :CLIENTE_ID");
        st.set("CLIENTE_ID", id);
        for (const auto& [c, v] : columns) {
            // Binds a column when the kind named by is_number has a value; the others stay
            // unbound.
            if (v.is_number && v.number) {
                st.set(c, *v.number);
            } else if (!v.is_number && v.text) {
                st.set(c, *v.text);
            }
        }
        b.sql.run(st);
    }
}

}  // namespace

// Describes the customer catalogue to the block driver. Unlike the article member, it sets no
// before_blocks step and lets no facet decline, which fits write_customers reading each packet
// without a test.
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
    // The before list holds extra arguments for the request; it is empty unless a facet gives one.
    auto facet = [](std::string method, std::string what, std::vector<std::string> before = {}) {
        return FacetRequest{std::move(method),
                            std::move(before),
                            {},
                            "Ocurrió un error al solicitar " + what + ".\rError: "};
    };
    // write_customers picks packets by position in this list, 0 for the general one to 7 for the
    // discounts, so the order must match the numbers there. GetDesctosClientes alone passes an
    // extra argument; fetch_policies calls the same method with the letters of the other policy
    // kinds.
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
