// The article block: eleven packets after the same last article. The general packet inserts or
// updates; keys, prices and discounts update the local articles; tiers and stock spread the
// rows of one article over numbered columns; kit rows replace the kit's components.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "client/sync/block_road.h"
#include "platform/text/numbers.h"

namespace velmor::sync {
namespace {

using documents::XmlNode;

void replace_all_nocase(std::string& text, std::string_view marker, std::string_view with) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    const std::string needle = lower(std::string(marker));
    std::string folded = lower(text);
    for (std::size_t at = folded.find(needle); at != std::string::npos;
         at = folded.find(needle, at + with.size())) {
        text.replace(at, marker.size(), with);
        folded.replace(at, marker.size(), with);
    }
}

std::string exclusive(const std::string& value) {
    return value == kSinValor ? "N" : value;
}

template <class Bind>
void update_each(BlockContext& b, int facet, std::string_view sql, Bind&& bind) {
    for (XmlNode r : packet_rows(*b.block.packets.at(facet))) {
        db::Statement& st = b.sql(sql);
        st.set("ARTICULO_ID", r.GetAttributeInt("ARTICULO_ID"));
        bind(st, r);
        b.sql.run(st);
    }
}

void write_general(BlockContext& b) {
    int k = 0;
    for (XmlNode r : packet_rows(*b.block.packets.at(0))) {
        auto bind = [&](db::Statement& st) {
            st.set("ARTICULO_ID", r.GetAttributeInt("ARTICULO_ID"));
            st.set("NOMBRE", decode_quotes(r.GetAttribute("NOMBRE")));
            set_or_null(st, "UNIDAD_VENTA", r.GetAttribute("UNIDAD_VENTA"));
            set_or_null(st, "UNIDAD_COMPRA", r.GetAttribute("UNIDAD_COMPRA"));
            const std::int32_t contenido = r.GetAttributeInt("CONTENIDO_UNIDAD_COMPRA");
            if (contenido != 0) {
                st.set("CONTENIDO_UNIDAD_COMPRA", contenido);
            }
            for (const char* c : {"NOTAS_COMPRAS", "NOTAS_VENTAS"}) {
                const std::string notas = r.GetAttribute(c);
                if (notas != kSinValor) {
                    st.set(c, decode_quotes(notas));
                }
            }
            set_or_null(st, "LINEA", r.GetAttribute("LINEA"));
            set_or_null(st, "GRUPO", r.GetAttribute("GRUPO"));
            for (const char* c :
                 {"ESTATUS", "ES_JUEGO", "ES_ALMACENABLE", "APLICAR_FACTOR_VENTA"}) {
                st.set(c, r.GetAttribute(c));
            }
            set_decimal(st, "FACTOR_VENTA", r, "FACTOR_VENTA");
        };
        db::Statement& up = b.sql(
            "UPDATE KXRUTA_ARTICULOS SET NOMBRE = :NOMBRE, UNIDAD_VENTA = :UNIDAD_VENTA, "
            "UNIDAD_COMPRA = :UNIDAD_COMPRA, CONTENIDO_UNIDAD_COMPRA = :CONTENIDO_UNIDAD_COMPRA, "
            "NOTAS_COMPRAS = :NOTAS_COMPRAS, NOTAS_VENTAS = :NOTAS_VENTAS, LINEA_ARTICULO = "
            ":LINEA, GRUPO_LINEA = :GRUPO, ESTATUS = :ESTATUS, ES_JUEGO = :ES_JUEGO, "
            "ES_ALMACENABLE = :ES_ALMACENABLE, APLICAR_FACTOR_VENTA = :APLICAR_FACTOR_VENTA, "
            "FACTOR_VENTA = :FACTOR_VENTA WHERE ARTICULO_ID = :ARTICULO_ID");
        bind(up);
        if (b.sql.run(up) == 0) {
            // A new article starts without discounts, as the monthly reset leaves the others.
            db::Statement& in = b.sql(
                "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, UNIDAD_VENTA, UNIDAD_COMPRA, "
                "CONTENIDO_UNIDAD_COMPRA, NOTAS_COMPRAS, NOTAS_VENTAS, LINEA_ARTICULO, "
                "GRUPO_LINEA, ESTATUS, ES_JUEGO, ES_ALMACENABLE, APLICAR_FACTOR_VENTA, "
                "FACTOR_VENTA, DESCUENTO_PROMO, DESCUENTO_VOL_1, DESCUENTO_VOL_2, "
                "DESCUENTO_VOL_3, UNIDADES_VOL_1, UNIDADES_VOL_2, UNIDADES_VOL_3, "
                "DESCUENTO_MAXIMO, DSCTO_VOL_ES_EXCLUSIVO, DSCTO_PRO_ES_EXCLUSIVO) VALUES "
                "(:ARTICULO_ID, :NOMBRE, :UNIDAD_VENTA, :UNIDAD_COMPRA, "
                ":CONTENIDO_UNIDAD_COMPRA, :NOTAS_COMPRAS, :NOTAS_VENTAS, :LINEA, :GRUPO, "
                ":ESTATUS, :ES_JUEGO, :ES_ALMACENABLE, :APLICAR_FACTOR_VENTA, :FACTOR_VENTA, 0, "
                "0, 0, 0, 0, 0, 0, 0, 'N', 'N')");
            bind(in);
            b.sql.run(in);
        }
        ++b.step.count;
        b.status.show(++k, r.GetAttribute("NOMBRE"));
    }
}

void write_keys(BlockContext& b, int facet, bool alterna) {
    const std::string_view sql =
        alterna ? "UPDATE KXRUTA_ARTICULOS SET CLAVE_ARTICULO_ALTERNA = :CLAVE WHERE "
                  "ARTICULO_ID = :ARTICULO_ID"
                : "UPDATE KXRUTA_ARTICULOS SET CLAVE_ARTICULO_PRINCIPAL = :CLAVE WHERE "
                  "ARTICULO_ID = :ARTICULO_ID";
    for (XmlNode r : packet_rows(*b.block.packets.at(facet))) {
        const std::int32_t id = r.GetAttributeInt("ARTICULO_ID");
        const std::string clave = r.GetAttribute("CLAVE_ARTICULO");
        free_article_key(b.sql, alterna, id, clave);
        db::Statement& st = b.sql(sql);
        st.set("ARTICULO_ID", id);
        st.set("CLAVE", clave);
        b.sql.run(st);
    }
}

// Rows of one article, numbered 1, 2, 3... by article id wherever they stand in the packet.
class Tiers {
  public:
    int next(std::int32_t articulo) { return ++seen_[articulo]; }

  private:
    std::map<std::int32_t, int> seen_;
};

void write_volume(BlockContext& b) {
    Tiers tiers;
    for (XmlNode r : packet_rows(*b.block.packets.at(7))) {
        const std::int32_t id = r.GetAttributeInt("ARTICULO_ID");
        const int k = tiers.next(id);
        std::string_view sql;
        switch (k) {
            case 1:
                sql =
                    "UPDATE KXRUTA_ARTICULOS SET DESCUENTO_VOL_1 = :D, UNIDADES_VOL_1 = :U, "
                    "DESCUENTO_VOL_2 = 0, UNIDADES_VOL_2 = 0, DESCUENTO_VOL_3 = 0, "
                    "UNIDADES_VOL_3 = 0, DSCTO_VOL_ES_EXCLUSIVO = :E WHERE ARTICULO_ID = :ID";
                break;
            case 2:
                sql =
                    "UPDATE KXRUTA_ARTICULOS SET DESCUENTO_VOL_2 = :D, UNIDADES_VOL_2 = :U, "
                    "DSCTO_VOL_ES_EXCLUSIVO = :E WHERE ARTICULO_ID = :ID";
                break;
            case 3:
                sql =
                    "UPDATE KXRUTA_ARTICULOS SET DESCUENTO_VOL_3 = :D, UNIDADES_VOL_3 = :U, "
                    "DSCTO_VOL_ES_EXCLUSIVO = :E WHERE ARTICULO_ID = :ID";
                break;
            default:
                sql =
                    "UPDATE KXRUTA_ARTICULOS SET DSCTO_VOL_ES_EXCLUSIVO = :E WHERE ARTICULO_ID "
                    "= :ID";
        }
        db::Statement& st = b.sql(sql);
        st.set("ID", id);
        if (k <= 3) {
            set_decimal(st, "D", r, "DESCUENTO");
            set_decimal(st, "U", r, "E_UNIDADES");
        }
        st.set("E", exclusive(r.GetAttribute("ES_EXCLUSIVO")));
        b.sql.run(st);
    }
}

void write_stock(BlockContext& b) {
    if (!b.block.packets.at(9)) {
        return;  // the server sends no stock: the columns keep their values
    }
    Tiers slots;
    for (XmlNode r : packet_rows(*b.block.packets.at(9))) {
        const std::int32_t id = r.GetAttributeInt("ARTICULO_ID");
        std::string_view sql;
        switch (slots.next(id)) {
            case 1:
                sql =
                    "UPDATE KXRUTA_ARTICULOS SET NOMBRE_ALMACEN_1 = :N, EXISTENCIA_ALM_1 = :X, "
                    "NOMBRE_ALMACEN_2 = NULL, EXISTENCIA_ALM_2 = NULL, NOMBRE_ALMACEN_3 = NULL, "
                    "EXISTENCIA_ALM_3 = NULL WHERE ARTICULO_ID = :ID";
                break;
            case 2:
                sql =
                    "UPDATE KXRUTA_ARTICULOS SET NOMBRE_ALMACEN_2 = :N, EXISTENCIA_ALM_2 = :X "
                    "WHERE ARTICULO_ID = :ID";
                break;
            case 3:
                sql =
                    "UPDATE KXRUTA_ARTICULOS SET NOMBRE_ALMACEN_3 = :N, EXISTENCIA_ALM_3 = :X "
                    "WHERE ARTICULO_ID = :ID";
                break;
            default:
                continue;
        }
        db::Statement& st = b.sql(sql);
        st.set("ID", id);
        st.set("N", r.GetAttribute("ALMACEN"));
        set_decimal(st, "X", r, "EXIS_DISP");
        b.sql.run(st);
    }
}

void write_kits(BlockContext& b) {
    std::set<std::int32_t> replaced;
    for (XmlNode r : packet_rows(*b.block.packets.at(10))) {
        const std::int32_t id = r.GetAttributeInt("ARTICULO_ID");
        db::Statement& kit = b.sql(
            "SELECT COUNT(*) FROM KXRUTA_ARTICULOS WHERE ARTICULO_ID = :ID AND ES_JUEGO = 'S' "
            "AND ES_ALMACENABLE = 'N'");
        kit.set("ID", id);
        kit.open();
        kit.fetch();
        const bool local_kit = kit.get_int64(0).value_or(0) > 0;
        kit.close();
        if (!local_kit) {
            continue;
        }
        if (replaced.insert(id).second) {
            db::Statement& del = b.sql("DELETE FROM KXRUTA_JUEGOS_DET WHERE ARTICULO_ID = :ID");
            del.set("ID", id);
            b.sql.run(del);
        }
        InsertarJuegoDet(b.sql, id, r.GetAttributeInt("COMPONENTE_ID"),
                         text::parse_double(r.GetAttribute("UNIDADES")).value_or(0),
                         r.GetAttribute("ES_REEMPLAZABLE"), r.GetAttribute("PERMITIR_MODIF_UNID"));
    }
}

void write_articles(BlockContext& b) {
    b.stage.clear();
    write_general(b);
    write_keys(b, 1, false);
    write_keys(b, 2, true);
    update_each(b, 3,
                "UPDATE KXRUTA_ARTICULOS SET PRECIO_1 = :P1, PRECIO_2 = :P2, PRECIO_3 = :P3, "
                "PRECIO_4 = :P4, PRECIO_5 = :P5, NOMBRE_PRECIO_1 = :N1, NOMBRE_PRECIO_2 = :N2, "
                "NOMBRE_PRECIO_3 = :N3, NOMBRE_PRECIO_4 = :N4, NOMBRE_PRECIO_5 = :N5 WHERE "
                "ARTICULO_ID = :ARTICULO_ID",
                [](db::Statement& st, const XmlNode& r) {
                    for (int i = 1; i <= 5; ++i) {
                        const std::string n = std::to_string(i);
                        set_decimal(st, "P" + n, r, "PRECIO" + n);
                        st.set("N" + n, r.GetAttribute("NOMBRE" + n));
                    }
                });
    update_each(b, 4,
                "UPDATE KXRUTA_ARTICULOS SET PRECIO_1_IMP = :P1, PRECIO_2_IMP = :P2, "
                "PRECIO_3_IMP = :P3, PRECIO_4_IMP = :P4, PRECIO_5_IMP = :P5 WHERE ARTICULO_ID = "
                ":ARTICULO_ID",
                [](db::Statement& st, const XmlNode& r) {
                    for (int i = 1; i <= 5; ++i) {
                        const std::string n = std::to_string(i);
                        set_decimal(st, "P" + n, r, "PRECIO" + n);
                    }
                });
    update_each(b, 5,
                "UPDATE KXRUTA_ARTICULOS SET PRECIO_1_IMP2 = :P1, PRECIO_2_IMP2 = :P2, "
                "PRECIO_3_IMP2 = :P3, PRECIO_4_IMP2 = :P4, PRECIO_5_IMP2 = :P5 WHERE "
                "ARTICULO_ID = :ARTICULO_ID",
                [](db::Statement& st, const XmlNode& r) {
                    for (int i = 1; i <= 5; ++i) {
                        const std::string n = std::to_string(i);
                        set_decimal(st, "P" + n, r, "PRECIO" + n + "_IMP2");
                    }
                });
    update_each(b, 6,
                "UPDATE KXRUTA_ARTICULOS SET DESCUENTO_PROMO = :D, DSCTO_PRO_ES_EXCLUSIVO = :E "
                "WHERE ARTICULO_ID = :ARTICULO_ID",
                [](db::Statement& st, const XmlNode& r) {
                    set_decimal(st, "D", r, "DESCUENTO");
                    st.set("E", exclusive(r.GetAttribute("ES_EXCLUSIVO")));
                });
    write_volume(b);
    update_each(
        b, 8,
        "UPDATE KXRUTA_ARTICULOS SET DESCUENTO_MAXIMO = :D WHERE ARTICULO_ID = "
        ":ARTICULO_ID",
        [](db::Statement& st, const XmlNode& r) { set_decimal(st, "D", r, "DESCUENTO_MAXIMO"); });
    write_stock(b);
    write_kits(b);
}

}  // namespace

std::string decode_quotes(std::string text) {
    replace_all_nocase(text, "[COMILLA_DOBLE]", "\u201C");
    replace_all_nocase(text, "[COMILLA_DOBLE1]", "\u201D");
    replace_all_nocase(text, "[COMILLA_DOBLE2]", "\"");
    return text;
}

void InsertarJuegoDet(Writes& sql, std::int32_t articulo, std::int32_t componente, double unidades,
                      const std::string& reemplazable, const std::string& modificable) {
    db::Statement& st =
        sql("UPDATE OR INSERT INTO KXRUTA_JUEGOS_DET (ARTICULO_ID, COMPONENTE_ID, UNIDADES, "
            "ES_REEMPLAZABLE, PERMITIR_MODIF_UNID) VALUES (:A, :C, :U, :R, :P) MATCHING "
            "(ARTICULO_ID, COMPONENTE_ID)");
    st.set("A", articulo);
    st.set("C", componente);
    st.set("U", unidades);
    st.set("R", reemplazable);
    st.set("P", modificable);
    sql.run(st);
}

void free_article_key(Writes& sql, bool alterna, std::int32_t articulo, const std::string& clave,
                      bool when_local) {
    if (clave.empty()) {
        return;
    }
    std::string_view text;
    if (alterna) {
        text = when_local ? "UPDATE KXRUTA_ARTICULOS SET CLAVE_ARTICULO_ALTERNA = NULL WHERE "
                            "CLAVE_ARTICULO_ALTERNA = :CLAVE AND ARTICULO_ID <> :ID AND EXISTS "
                            "(SELECT 1 FROM KXRUTA_ARTICULOS B WHERE B.ARTICULO_ID = :ID)"
                          : "UPDATE KXRUTA_ARTICULOS SET CLAVE_ARTICULO_ALTERNA = NULL WHERE "
                            "CLAVE_ARTICULO_ALTERNA = :CLAVE AND ARTICULO_ID <> :ID";
    } else {
        text = when_local ? "UPDATE KXRUTA_ARTICULOS SET CLAVE_ARTICULO_PRINCIPAL = NULL WHERE "
                            "CLAVE_ARTICULO_PRINCIPAL = :CLAVE AND ARTICULO_ID <> :ID AND EXISTS "
                            "(SELECT 1 FROM KXRUTA_ARTICULOS B WHERE B.ARTICULO_ID = :ID)"
                          : "UPDATE KXRUTA_ARTICULOS SET CLAVE_ARTICULO_PRINCIPAL = NULL WHERE "
                            "CLAVE_ARTICULO_PRINCIPAL = :CLAVE AND ARTICULO_ID <> :ID";
    }
    db::Statement& st = sql(text);
    st.set("CLAVE", clave);
    st.set("ID", articulo);
    sql.run(st);
}

BlockMember articulos_member() {
    BlockMember m;
    m.code = "ARTICULOS";
    m.probe_method = "BuscarUltArticulo";
    m.probe_key = m.general_key = "ARTICULO_ID";
    m.probe_failure = "Ocurrió un error al solicitar último id de artículos.\rError: ";
    m.probe_heading = "Error al buscar id de artículo. \r";
    m.probe_detail = "Error al buscar ID de artículo.";
    m.largest_sentence = "Ocurrió un error al buscar id de Artículo.";
    m.block_sentence = [](int n) {
        return "Ocurrió un error al actualizar el bloque " + std::to_string(n) +
               " del catálogo de Artículos de inicio de operaciones.";
    };
    m.heading = "Error al sincronizar artículos: \r";
    auto facet = [](std::string method, std::string what) {
        return FacetRequest{
            std::move(method), {}, {}, "Ocurrió un error al solicitar " + what + ".\rError: "};
    };
    m.facets = {facet("GetCArticulos", "catálogo de artículos"),
                facet("GetClaPArticulos", "claves de artículos"),
                facet("GetClaAArticulos", "claves de artículos"),
                facet("GetPreArticulos", "precios de artículos"),
                facet("GetPreArticulosCImpto", "precios con impuesto de artículos"),
                facet("GetPreArticulosCImpto2", "precios con impuesto sustituto de artículos"),
                facet("GetDsctoPromo", "descuentos de promoción de artículos"),
                facet("GetDsctoVolumen", "descuentos de volumen de artículos"),
                facet("GetDsctoMax", "descuentos máximos de artículos"),
                facet("GetExistencias", "existencias de artículos"),
                facet("GetJuegosDet", "detalle de juegos de artículos")};
    m.facets[9].may_decline = true;
    m.write = write_articles;
    // The monthly reset only when the articles start from their first block: a resumed load
    // keeps the discounts of the articles it does not write again.
    m.before_blocks = [](StepContext& cx) {
        const bool fresh = cx.marker.catalogo != "ARTICULOS" || cx.marker.id == 0;
        if (fresh && !ControlarSincronizacionMes(cx, "U")) {
            cx.sentence = "Ocurrió un error al inicializar descuentos de sincronización mensual.";
            cx.error = "Error: " + cx.error;
            return false;
        }
        return true;
    };
    return m;
}

}  // namespace velmor::sync
