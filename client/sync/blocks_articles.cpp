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

// Finds the marker in a lowercased copy and edits the text and the copy together. Lowercasing byte
// by byte keeps the length, so an offset found in one string is valid in the other. The search
// resumes after the inserted text, so a replacement that contained the marker would not be
// replaced again. The marker must not be empty, because an empty needle matches at any position.
void replace_all_nocase(std::string& text, std::string_view marker, std::string_view with) {
    auto lower = [](std::string s) {
        // The character goes through unsigned char because tolower is undefined for negative
        // values, which the bytes of accented letters can be where char is signed.
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    const std::string needle = lower(std::string(marker));
    std::string folded = lower(text);
    for (std::size_t at = folded.find(needle); at != std::string::npos;
         at = folded.find(needle, at + with.size())) {
        text.replace(at, marker.size(), with);
        // Without the same edit here, the offsets of the next match would drift as soon as marker
        // and replacement differ in length.
        folded.replace(at, marker.size(), with);
    }
}

// Turns the kSinValor marker into "N", so that the exclusivity columns hold a plain flag; other
// text passes unchanged.
std::string exclusive(const std::string& value) {
    return value == kSinValor ? "N" : value;
}

// Tries the UPDATE first and inserts when it touched no row. It has to run before the facets are
// written, since those only update and would find no row for a new article. Packet 0 is read
// without a test, so it must be present.
void write_general(BlockContext& b) {
    int k = 0;
    for (XmlNode r : packet_rows(*b.block.packets.at(0))) {
        // One binding serves both the UPDATE and the INSERT, so the two texts must keep the same
        // parameter names; a column added to one needs its parameter in the other as well.
        auto bind = [&](db::Statement& st) {
            st.set("ARTICULO_ID", r.GetAttributeInt("ARTICULO_ID"));
            st.set("NOMBRE", decode_quotes(r.GetAttribute("NOMBRE")));
            set_or_null(st, "UNIDAD_VENTA", r.GetAttribute("UNIDAD_VENTA"));
            set_or_null(st, "UNIDAD_COMPRA", r.GetAttribute("UNIDAD_COMPRA"));
            const std::int32_t contenido = r.GetAttributeInt("CONTENIDO_UNIDAD_COMPRA");
            // A content of zero is not stored as a number; the parameter is left unset.
            if (contenido != 0) {
                st.set("CONTENIDO_UNIDAD_COMPRA", contenido);
            }
            for (const char* c : {"NOTAS_COMPRAS", "NOTAS_VENTAS"}) {
                const std::string notas = r.GetAttribute(c);
                // Tested by hand instead of through set_or_null, because the quote markers inside
                // a note must be decoded before it is bound.
                if (notas != kSinValor) {
                    st.set(c, decode_quotes(notas));
                }
            }
            set_or_null(st, "LINEA", r.GetAttribute("LINEA"));
            set_or_null(st, "GRUPO", r.GetAttribute("GRUPO"));
            // These flags take the packet's text as it comes, with no kSinValor test.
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
        // run gives the number of rows changed, and zero means the article is not in the local
        // table yet. The UPDATE leaves the discount columns alone, so a known article keeps them
        // until its facets are written.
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
        // Counted once per general row, whether it was updated or inserted; the facet rows written
        // later do not add to it.
        ++b.step.count;
        b.status.show(++k, r.GetAttribute("NOMBRE"));
    }
}

// What the facets 2 to 10 of a block say of one article, gathered before it is written, so that
// each article takes one update instead of one per facet.
struct Spread {
    // The keys stay out of the texts map because write_spread must first take them away from other
    // articles. An unset optional means that the facet had no row for this article, so its column
    // is not touched.
    std::optional<std::string> principal, alterna;
    std::map<std::string, std::optional<double>> numbers;  // column -> value (NULL: absent)
    std::map<std::string, std::string> texts;              // column -> value
    // Volume discount rows seen so far for this article, those past the third included.
    int tiers = 0;
    // Stock rows seen so far. write_spread also reads it, to tell which warehouse names have to be
    // emptied.
    int slots = 0;
};

// Records the column even when the attribute is empty. An empty attribute gives an entry without a
// value, so write_spread names the column but binds nothing, while a missing entry leaves the
// column out of the UPDATE. A later row for the same column overwrites the earlier one.
void optional_number(Spread& s, const std::string& column, const XmlNode& r,
                     std::string_view attribute) {
    const std::string v = r.GetAttribute(attribute);
    s.numbers[column] = v.empty() ? std::nullopt : std::optional<double>(documents::read_float(v));
}

// Whether a facet row belongs to an article of this block. A facet that pages over the articles
// having rows of it reaches past the block's last article; those rows come again, whole, with
// the block of their article, so they are left for it.
bool in_block(const BlockContext& b, std::int32_t articulo) {
    // The limit is inclusive: with last_key 500, article 500 is written now and article 501 waits
    // for a later block.
    return articulo <= b.block.last_key;
}

// Merges facets 1 to 9 into one Spread per article, keyed and ordered by article id. The numbers
// passed to each are positions in the facets list of articulos_member, so the two must change
// together. Facet 10, the kit rows, is left to write_kits.
std::map<std::int32_t, Spread> gather(BlockContext& b) {
    std::map<std::int32_t, Spread> all;
    auto each = [&](int facet, auto&& take) {
        // A packet may be missing, as the stock facet is allowed to decline; its columns then stay
        // out of the update and keep their local values.
        if (!b.block.packets.at(facet)) {
            return;
        }
        for (XmlNode r : packet_rows(*b.block.packets.at(facet))) {
            const std::int32_t id = r.GetAttributeInt("ARTICULO_ID");
            // Tested before all[id], because the subscript creates an entry and would bring an
            // article of a later block into this one.
            if (in_block(b, id)) {
                take(all[id], r);
            }
        }
    };
    // Facets 1 and 2 both deliver the key as CLAVE_ARTICULO; just the facet number tells the
    // principal key from the alternate one.
    each(1, [](Spread& s, const XmlNode& r) { s.principal = r.GetAttribute("CLAVE_ARTICULO"); });
    each(2, [](Spread& s, const XmlNode& r) { s.alterna = r.GetAttribute("CLAVE_ARTICULO"); });
    // One row carries the five prices and their names side by side: for i = 2, PRECIO2 goes to
    // PRECIO_2 and NOMBRE2 to NOMBRE_PRECIO_2.
    each(3, [](Spread& s, const XmlNode& r) {
        for (int i = 1; i <= 5; ++i) {
            const std::string n = std::to_string(i);
            optional_number(s, "PRECIO_" + n, r, "PRECIO" + n);
            s.texts["NOMBRE_PRECIO_" + n] = r.GetAttribute("NOMBRE" + n);
        }
    });
    // The attributes are called PRECIO1 to PRECIO5 as in facet 3, but they go to the _IMP columns,
    // so the facets cannot share one reader.
    each(4, [](Spread& s, const XmlNode& r) {
        for (int i = 1; i <= 5; ++i) {
            const std::string n = std::to_string(i);
            optional_number(s, "PRECIO_" + n + "_IMP", r, "PRECIO" + n);
        }
    });
    // Here the attribute has the suffix too: PRECIO3_IMP2 goes to PRECIO_3_IMP2.
    each(5, [](Spread& s, const XmlNode& r) {
        for (int i = 1; i <= 5; ++i) {
            const std::string n = std::to_string(i);
            optional_number(s, "PRECIO_" + n + "_IMP2", r, "PRECIO" + n + "_IMP2");
        }
    });
    each(6, [](Spread& s, const XmlNode& r) {
        optional_number(s, "DESCUENTO_PROMO", r, "DESCUENTO");
        s.texts["DSCTO_PRO_ES_EXCLUSIVO"] = exclusive(r.GetAttribute("ES_EXCLUSIVO"));
    });
    // Tiers and stock slots by article id: the first three rows of each article.
    each(7, [](Spread& s, const XmlNode& r) {
        // The row's rank among the article's own rows. As the counter lives in the Spread, rows of
        // different articles may come interleaved.
        const int k = ++s.tiers;
        // The first row zeroes tiers 2 and 3, so that tiers stored by an earlier load do not
        // survive when fewer rows come. With two rows, 5 from 10 units and 8 from 50, tier 1
        // becomes 5/10, tier 2 becomes 8/50 and tier 3 stays 0/0.
        if (k == 1) {
            for (const char* c :
                 {"DESCUENTO_VOL_2", "UNIDADES_VOL_2", "DESCUENTO_VOL_3", "UNIDADES_VOL_3"}) {
                s.numbers[c] = 0.0;
            }
        }
        // The table has columns for three tiers; the discount and units of a fourth row are
        // dropped.
        if (k <= 3) {
            optional_number(s, "DESCUENTO_VOL_" + std::to_string(k), r, "DESCUENTO");
            optional_number(s, "UNIDADES_VOL_" + std::to_string(k), r, "E_UNIDADES");
        }
        // There is one flag for all tiers, and the last row read decides it.
        s.texts["DSCTO_VOL_ES_EXCLUSIVO"] = exclusive(r.GetAttribute("ES_EXCLUSIVO"));
    });
    each(8, [](Spread& s, const XmlNode& r) {
        optional_number(s, "DESCUENTO_MAXIMO", r, "DESCUENTO_MAXIMO");
    });
    // Works like the tiers, except that unused slots end up without a value instead of zero, which
    // keeps "no such warehouse" apart from "no stock".
    each(9, [](Spread& s, const XmlNode& r) {
        const int k = ++s.slots;
        if (k == 1) {
            for (const char* c : {"EXISTENCIA_ALM_2", "EXISTENCIA_ALM_3"}) {
                // The entry is created without a value on purpose: write_spread names the columns
                // it finds in the map, so a missing entry would leave the old stock in place.
                s.numbers[c] = std::nullopt;
            }
            s.texts.erase("NOMBRE_ALMACEN_2");
            s.texts.erase("NOMBRE_ALMACEN_3");
        }
        // Stock beyond the third warehouse row is not stored, though it still counts in slots.
        if (k <= 3) {
            optional_number(s, "EXISTENCIA_ALM_" + std::to_string(k), r, "EXIS_DISP");
            s.texts["NOMBRE_ALMACEN_" + std::to_string(k)] = r.GetAttribute("ALMACEN");
        }
    });
    return all;
}

// One update of the article with everything its facets said; the text names only the columns
// that take a value (NULL slots of a spread stock included).
void write_spread(BlockContext& b, std::int32_t id, const Spread& s) {
    // Another article may still hold the key locally, so it is released there before this one
    // takes it. An empty key releases nobody, but it is still written to this article.
    if (s.principal) {
        free_article_key(b.sql, false, id, *s.principal);
    }
    if (s.alterna) {
        free_article_key(b.sql, true, id, *s.alterna);
    }
    std::string set;
    // Appends "COLUMN = :COLUMN", so the column name doubles as the parameter name and the binding
    // below can use the same map keys. Two prices give "PRECIO_1 = :PRECIO_1, PRECIO_2 =
    // :PRECIO_2".
    auto column = [&](const std::string& c) { set += (set.empty() ? "" : ", ") + c + " = :" + c; };
    if (s.principal) {
        column("CLAVE_ARTICULO_PRINCIPAL");
    }
    if (s.alterna) {
        column("CLAVE_ARTICULO_ALTERNA");
    }
    // The maps iterate in sorted order, so articles with the same set of columns produce the same
    // statement text.
    for (const auto& [c, v] : s.numbers) {
        column(c);
    }
    for (const auto& [c, v] : s.texts) {
        column(c);
    }
    if (s.slots > 0) {
        // The texts map cannot hold a missing value, so the names of unused slots are added here
        // and never bound. With one stock row the loop names NOMBRE_ALMACEN_2 and
        // NOMBRE_ALMACEN_3; with three or more it does nothing.
        for (int k = s.slots + 1; k <= 3; ++k) {
            column("NOMBRE_ALMACEN_" + std::to_string(k));
        }
    }
    // An UPDATE without any column after SET would not be valid SQL.
    if (set.empty()) {
        return;
    }
    db::Statement& st =
        b.sql("UPDATE KXRUTA_ARTICULOS SET " + set + " WHERE ARTICULO_ID = :ARTICULO_ID");
    st.set("ARTICULO_ID", id);
    if (s.principal) {
        st.set("CLAVE_ARTICULO_PRINCIPAL", *s.principal);
    }
    if (s.alterna) {
        st.set("CLAVE_ARTICULO_ALTERNA", *s.alterna);
    }
    for (const auto& [c, v] : s.numbers) {
        // A column without a value was named in the text but gets no binding here.
        if (v) {
            st.set(c, *v);
        }
    }
    for (const auto& [c, v] : s.texts) {
        st.set(c, v);
    }
    b.sql.run(st);
}

// Runs after write_general, because the check for a local kit reads the ES_JUEGO and
// ES_ALMACENABLE flags that it has just stored. Rows of articles that fail the check are skipped,
// and their stored components are not deleted.
void write_kits(BlockContext& b) {
    std::set<std::int32_t> replaced;
    for (XmlNode r : packet_rows(*b.block.packets.at(10))) {
        const std::int32_t id = r.GetAttributeInt("ARTICULO_ID");
        if (!in_block(b, id)) {
            continue;
        }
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
        // insert reports true for the first row of an article, so its old components are deleted
        // once. Two rows of article 7 give one delete and two inserts; deleting on both rows would
        // lose the first component.
        if (replaced.insert(id).second) {
            db::Statement& del = b.sql("DELETE FROM KXRUTA_JUEGOS_DET WHERE ARTICULO_ID = :ID");
            del.set("ID", id);
            b.sql.run(del);
        }
        // Units that cannot be parsed are stored as 0.
        InsertarJuegoDet(b.sql, id, r.GetAttributeInt("COMPONENTE_ID"),
                         text::parse_double(r.GetAttribute("UNIDADES")).value_or(0),
                         r.GetAttribute("ES_REEMPLAZABLE"), r.GetAttribute("PERMITIR_MODIF_UNID"));
    }
}

// The order matters: the general rows create the articles, the spreads update them, and the kits
// test their flags.
void write_articles(BlockContext& b) {
    b.stage.clear();
    write_general(b);
    for (const auto& [id, spread] : gather(b)) {
        write_spread(b, id, spread);
    }
    write_kits(b);
}

}  // namespace

// Puts back the quotation marks that travel as bracketed words, in any letter case. The closing
// bracket is part of each marker, so the first one does not match inside the numbered ones and the
// order of the calls is free. The text 3/4[comilla_doble2] becomes 3/4".
std::string decode_quotes(std::string text) {
    replace_all_nocase(text, "[COMILLA_DOBLE]", "\u201C");
    replace_all_nocase(text, "[COMILLA_DOBLE1]", "\u201D");
    replace_all_nocase(text, "[COMILLA_DOBLE2]", "\"");
    return text;
}

// A component already stored for the article is overwritten, not added to: two rows for the same
// pair leave the units of the second. It deletes nothing, so replacing a whole kit needs the
// delete that write_kits does first.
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

// Empties the key in any other article that holds it, and leaves the given article's own row
// alone. With when_local the release also requires that the given article exists locally;
// otherwise a key could be taken from its holder for an article that is not there to receive it.
void free_article_key(Writes& sql, bool alterna, std::int32_t articulo, const std::string& clave,
                      bool when_local) {
    // An empty key identifies no article, so there is nothing to release.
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

// Describes the article catalogue to the block driver: how to find the largest id, which requests
// make up a block, the messages for failures, and the functions that write.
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
    // The two empty lists are the request's optional extras, which no article facet uses.
    auto facet = [](std::string method, std::string what) {
        return FacetRequest{
            std::move(method), {}, {}, "Ocurrió un error al solicitar " + what + ".\rError: "};
    };
    // The order is a contract: gather and write_kits pick packets by their position here, from 0
    // for the general packet to 10 for the kit detail. Inserting an entry in the middle shifts the
    // ones after it.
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
    // Entry 9 is GetExistencias; when it declines, gather skips the facet and the stored stock
    // remains.
    m.facets[9].may_decline = true;
    m.write = write_articles;
    // The monthly reset only when the articles start from their first block: a resumed load
    // keeps the discounts of the articles it does not write again.
    m.before_blocks = [](StepContext& cx) {
        // The short circuit matters: on a resumed load ControlarSincronizacionMes is not called at
        // all, so its reset cannot run.
        if (starts_afresh(cx, "ARTICULOS") && !ControlarSincronizacionMes(cx, "U")) {
            cx.sentence = "Ocurrió un error al inicializar descuentos de sincronización mensual.";
            // ControlarSincronizacionMes leaves the bare exception text in cx.error, and the
            // prefix is added here.
            cx.error = "Error: " + cx.error;
            return false;
        }
        return true;
    };
    return m;
}

}  // namespace velmor::sync
