// The article document: names, keys, prices of five lists without and with taxes and with a
// substitute tax, promotion, volume and maximum discounts, stock or kit capacities, components.
#include <array>
#include <stdexcept>

#include "messages/documents/articulos.h"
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
using Articulo = documents::TXMLArticuloType;
using FloatSetter = void (Articulo::*)(double) const;
using TextSetter = void (Articulo::*)(std::string_view) const;

constexpr std::string_view kListasSql =
    "SELECT FIRST 5 P.NOMBRE, P.PRECIO_EMPRESA_ID FROM PRECIOS_EMPRESA P ORDER BY P.POSICION ";
constexpr std::string_view kArticuloSql =
    "SELECT A.ARTICULO_ID, A.NOMBRE, A.UNIDAD_VENTA, A.UNIDAD_COMPRA, A.CONTENIDO_UNIDAD_COMPRA, "
    "A.NOTAS_COMPRAS, A.NOTAS_VENTAS, L.NOMBRE AS LINEA, G.NOMBRE AS GRUPO, A.ES_JUEGO, "
    "A.ES_ALMACENABLE, A.ESTATUS, A.APLICAR_FACTOR_VENTA, A.FACTOR_VENTA FROM ARTICULOS A "
    "LEFT JOIN LINEAS_ARTICULOS L ON L.LINEA_ARTICULO_ID = A.LINEA_ARTICULO_ID "
    "LEFT JOIN GRUPOS_LINEAS G ON G.GRUPO_LINEA_ID = L.GRUPO_LINEA_ID "
    "WHERE A.ARTICULO_ID = :ARTICULO_ID";
constexpr std::string_view kClaveSql =
    "SELECT A.CLAVE_ARTICULO FROM CLAVES_ARTICULOS A WHERE A.ARTICULO_ID = :ARTICULO_ID AND "
    "A.ROL_CLAVE_ART_ID = :ROL";
constexpr std::string_view kPreciosSql =
    "SELECT * FROM PRECIOS_ART(:ARTICULO_ID, :INC_IMP, :PRECIO1, :PRECIO2, :PRECIO3, :PRECIO4, "
    ":PRECIO5)";
constexpr std::string_view kFactorSql =
    "SELECT 1 + COALESCE(SUM(F.FACTOR_PCTJE), 0) AS FACTOR_IMPUESTO FROM "
    "FACTORES_IMPTO_ART_SI(:ARTICULO_ID, 'S', :SUSTITUIDO, :SUSTITUTO, 0, 'D') F";
constexpr std::string_view kPromoSql =
    "SELECT * FROM GET_POLS_DSCTO_PROMO(:ARTICULO_ID, 'NOW', 'NOW') ";
constexpr std::string_view kVolumenSql =
    "SELECT FIRST 3 DESCUENTO,E_UNIDADES,ES_EXCLUSIVO FROM KXRUTA_GET_DSCTO_POL_VOL(:ARTICULO_ID)";
constexpr std::string_view kMaximoSql =
    "EXECUTE PROCEDURE GET_DSCTO_MAX_ART :V_ARTICULO_ID, 'NOW' ";
constexpr std::string_view kExistenciasSql =
    "SELECT FIRST 3 A.*, B.NOMBRE ALMACEN FROM EXIVAL_ALMS_ART(:ARTICULO_ID, 'NOW', 'S') A "
    "LEFT JOIN ALMACENES B ON B.ALMACEN_ID = A.ALMACEN_ID "
    "LEFT JOIN CLAVES_CAT_SEC C ON C.ELEM_ID = A.ALMACEN_ID AND C.NOMBRE_TABLA = 'ALMACENES' "
    "ORDER BY C.CLAVE, A.ALMACEN_ID";
constexpr std::string_view kComprometidasSql =
    "SELECT UNIDADES_COMPROM FROM COMPROM_ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID AND "
    "ALMACEN_ID = :ALMACEN_ID";
constexpr std::string_view kEnsamblesSql =
    "SELECT A.ALMACEN_ID, A.NOMBRE AS ALMACEN, C.MAX_ENSAMBLES FROM ALMACENES A "
    "LEFT JOIN CALC_ENSAMMAX_ARTALM_S(:ARTICULO_ID, A.ALMACEN_ID) C "
    "ON C.ALMACEN_ID = A.ALMACEN_ID WHERE C.MAX_ENSAMBLES > 0 ORDER BY A.ES_PREDET DESC, "
    "A.ALMACEN_ID";
constexpr std::string_view kComponentesSql =
    "SELECT A.ARTICULO_ID, A.COMPONENTE_ID, A.UNIDADES, A.ES_REEMPLAZABLE, A.PERMITIR_MODIF_UNID "
    "FROM JUEGOS_DET A WHERE A.ARTICULO_ID = :ARTICULO_ID";

constexpr std::array<FloatSetter, 5> kPrecio = {&Articulo::Set_Precio_1, &Articulo::Set_Precio_2,
                                                &Articulo::Set_Precio_3, &Articulo::Set_Precio_4,
                                                &Articulo::Set_Precio_5};
constexpr std::array<FloatSetter, 5> kPrecioImp = {
    &Articulo::Set_Precio_1_imp, &Articulo::Set_Precio_2_imp, &Articulo::Set_Precio_3_imp,
    &Articulo::Set_Precio_4_imp, &Articulo::Set_Precio_5_imp};
constexpr std::array<FloatSetter, 5> kPrecioImp2 = {
    &Articulo::Set_Precio_1_imp2, &Articulo::Set_Precio_2_imp2, &Articulo::Set_Precio_3_imp2,
    &Articulo::Set_Precio_4_imp2, &Articulo::Set_Precio_5_imp2};
constexpr std::array<TextSetter, 5> kNombrePrecio = {
    &Articulo::Set_Nombre_precio_1, &Articulo::Set_Nombre_precio_2, &Articulo::Set_Nombre_precio_3,
    &Articulo::Set_Nombre_precio_4, &Articulo::Set_Nombre_precio_5};
constexpr std::array<FloatSetter, 3> kDescuentoVol = {
    &Articulo::Set_Descuento_vol_1, &Articulo::Set_Descuento_vol_2, &Articulo::Set_Descuento_vol_3};
constexpr std::array<FloatSetter, 3> kUnidadesVol = {
    &Articulo::Set_Unidades_vol_1, &Articulo::Set_Unidades_vol_2, &Articulo::Set_Unidades_vol_3};
constexpr std::array<FloatSetter, 3> kExistencia = {&Articulo::Set_Existencia_alm_1,
                                                    &Articulo::Set_Existencia_alm_2,
                                                    &Articulo::Set_Existencia_alm_3};
constexpr std::array<TextSetter, 3> kNombreAlmacen = {&Articulo::Set_Nombre_almacen_1,
                                                      &Articulo::Set_Nombre_almacen_2,
                                                      &Articulo::Set_Nombre_almacen_3};

constexpr std::array<std::string_view, 5> kPrecioParams = {"PRECIO1", "PRECIO2", "PRECIO3",
                                                           "PRECIO4", "PRECIO5"};

struct ListaPrecios {
    std::int32_t id = 0;
    std::string nombre;
};
using ListasPrecios = std::array<ListaPrecios, 5>;
using Precios = std::array<Decimal, 5>;

ListasPrecios read_price_lists(db::Transaction& tr) {
    ListasPrecios listas;
    db::Statement q = db::Statement::kept(tr, kListasSql);
    q.open();
    for (ListaPrecios& lista : listas) {
        if (!q.fetch()) {
            break;
        }
        lista.id = rows::integer(q, "PRECIO_EMPRESA_ID");
        lista.nombre = rows::text(q, "NOMBRE");
    }
    return listas;
}

// The first key of a role; the statement is prepared once for both roles.
std::string read_key(db::Statement& q, int rol) {
    q.set("ROL", rol);
    q.open();
    std::string clave = q.fetch() ? rows::text(q, "CLAVE_ARTICULO") : std::string();
    q.close();
    return clave;
}

// The prices of the five lists without (INC_IMP "N") or with ("S") tax; the statement is
// prepared once for both.
Precios read_prices(db::Statement& q, std::string_view inc_imp) {
    q.set("INC_IMP", inc_imp);
    q.open();
    Precios precios;
    if (q.fetch()) {
        for (std::size_t i = 0; i < kPrecioParams.size(); ++i) {
            precios[i] = rows::decimal(q, kPrecioParams[i]);
        }
    }
    q.close();
    return precios;
}

db::Statement prices_statement(db::Transaction& tr, std::int32_t articulo,
                               const ListasPrecios& listas) {
    db::Statement q = db::Statement::kept(tr, kPreciosSql);
    q.set("ARTICULO_ID", articulo);
    for (std::size_t i = 0; i < kPrecioParams.size(); ++i) {
        q.set(kPrecioParams[i], listas[i].id);
    }
    return q;
}

// The prices with the substitute tax: the prices without tax times 1 plus the article's tax
// factors with the replaced tax swapped (1 when it has none), or the prices with tax when no
// substitution is set up.
Precios substitute_prices(db::Transaction& tr, std::int32_t articulo, const Precios& sin_imp,
                          const Precios& con_imp) {
    std::int32_t sustituido = tax_setting(tr, "ImpuestoSustituido").value_or(0);
    const auto sustituto = tax_setting(tr, "ImpuestoSustituto");
    if (!sustituto) {
        sustituido = 0;
    }
    if (sustituido < 1) {
        return con_imp;
    }
    db::Statement q = db::Statement::kept(tr, kFactorSql);
    q.set("ARTICULO_ID", articulo);
    q.set("SUSTITUIDO", sustituido);
    q.set("SUSTITUTO", *sustituto);
    q.open();
    const Decimal factor =
        q.fetch() ? q.get_decimal(0).value_or(Decimal::from_int(1)) : Decimal::from_int(1);
    Precios precios;
    for (std::size_t i = 0; i < precios.size(); ++i) {
        precios[i] = Decimal::multiply(sin_imp[i], factor, 6);
    }
    return precios;
}

void write_stock(db::Transaction& tr, const Articulo& item, std::int32_t articulo) {
    db::Statement q = db::Statement::kept(tr, kExistenciasSql);
    q.set("ARTICULO_ID", articulo);
    q.open();
    db::Statement comprometidas = db::Statement::kept(tr, kComprometidasSql);
    for (std::size_t i = 0; i < kExistencia.size() && q.fetch(); ++i) {
        comprometidas.set("ARTICULO_ID", rows::integer(q, "ARTICULO_ID"));
        comprometidas.set("ALMACEN_ID", rows::integer(q, "ALMACEN_ID"));
        comprometidas.open();
        const Decimal unidades =
            comprometidas.fetch() ? rows::decimal(comprometidas, "UNIDADES_COMPROM") : Decimal();
        comprometidas.close();
        (item.*kExistencia[i])((rows::decimal(q, "EXISTENCIA") - unidades).to_double());
        (item.*kNombreAlmacen[i])(cleaned(rows::text(q, "ALMACEN")));
    }
}

void write_kit_capacities(db::Transaction& tr, const Articulo& item, std::int32_t articulo) {
    db::Statement q = db::Statement::kept(tr, kEnsamblesSql);
    q.set("ARTICULO_ID", articulo);
    q.open();
    for (std::size_t i = 0; i < kExistencia.size() && q.fetch(); ++i) {
        (item.*kExistencia[i])(rows::number(q, "MAX_ENSAMBLES"));
        (item.*kNombreAlmacen[i])(cleaned(rows::text(q, "ALMACEN")));
    }
}

void write_components(db::Transaction& tr, const Articulo& item, std::int32_t articulo) {
    db::Statement q = db::Statement::kept(tr, kComponentesSql);
    q.set("ARTICULO_ID", articulo);
    q.open();
    const auto list = item.Get_Componentes();
    while (q.fetch()) {
        const auto c = list.Add();
        c.Set_Articulo_id(rows::integer(q, "ARTICULO_ID"));
        c.Set_Componente_id(rows::integer(q, "COMPONENTE_ID"));
        c.Set_Unidades(rows::number(q, "UNIDADES"));
        c.Set_EsReemplazable(rows::text(q, "ES_REEMPLAZABLE"));
        c.Set_PermitirModifUnid(rows::text(q, "PERMITIR_MODIF_UNID"));
    }
}

void write_article(db::Transaction& tr, const db::Statement& a, const Articulo& item,
                   const ListasPrecios& listas) {
    const std::int32_t id = rows::integer(a, "ARTICULO_ID");
    item.Set_Articulo_id(id);
    item.Set_Nombre(checked(rows::text(a, "NOMBRE"), "Artículo", "Nombre"));
    item.Set_Unidad_venta(cleaned(rows::text(a, "UNIDAD_VENTA")));
    item.Set_Unidad_compra(cleaned(rows::text(a, "UNIDAD_COMPRA")));
    item.Set_Contenido_unidad_compra(cleaned(rows::number_text(a, "CONTENIDO_UNIDAD_COMPRA")));
    item.Set_Notas_compras(cleaned(rows::text(a, "NOTAS_COMPRAS")));
    item.Set_Notas_ventas(cleaned(rows::text(a, "NOTAS_VENTAS")));
    item.Set_Linea_articulo(cleaned(rows::text(a, "LINEA")));
    item.Set_Grupo_linea(cleaned(rows::text(a, "GRUPO")));
    const std::string es_juego = rows::text(a, "ES_JUEGO");
    const std::string es_almacenable = rows::text(a, "ES_ALMACENABLE");
    item.Set_EsJuego(es_juego);
    item.Set_EsAlmacenable(es_almacenable);
    item.Set_AplicarFactorVenta(rows::text(a, "APLICAR_FACTOR_VENTA"));
    item.Set_FactorVenta(rows::number(a, "FACTOR_VENTA"));
    item.Set_Estatus(rows::text(a, "ESTATUS"));

    {
        db::Statement claves = db::Statement::kept(tr, kClaveSql);
        claves.set("ARTICULO_ID", id);
        item.Set_Clave_articulo_principal(
            checked(read_key(claves, 17), "Artículo", "Clave principal"));
        item.Set_Clave_articulo_alterna(checked(read_key(claves, 18), "Artículo", "Clave alterna"));
    }

    db::Statement precios = prices_statement(tr, id, listas);
    const Precios sin_imp = read_prices(precios, "N");
    for (std::size_t i = 0; i < sin_imp.size(); ++i) {
        (item.*kPrecio[i])(sin_imp[i].to_double());
    }
    for (std::size_t i = 0; i < listas.size(); ++i) {
        (item.*kNombrePrecio[i])(cleaned(listas[i].nombre));
    }
    const Precios con_imp = read_prices(precios, "S");
    for (std::size_t i = 0; i < con_imp.size(); ++i) {
        (item.*kPrecioImp[i])(con_imp[i].to_double());
    }
    item.Set_Descuento_promo(0);
    for (std::size_t i = 0; i < kDescuentoVol.size(); ++i) {
        (item.*kDescuentoVol[i])(0);
    }
    for (std::size_t i = 0; i < kUnidadesVol.size(); ++i) {
        (item.*kUnidadesVol[i])(0);
    }

    const Precios sustituto = substitute_prices(tr, id, sin_imp, con_imp);
    for (std::size_t i = 0; i < sustituto.size(); ++i) {
        (item.*kPrecioImp2[i])(sustituto[i].to_double());
    }

    item.Set_Dscto_pro_es_exclusivo("N");
    {
        db::Statement q = db::Statement::kept(tr, kPromoSql);
        q.set("ARTICULO_ID", id);
        q.open();
        records::DiscountRule promo;
        while (q.fetch()) {
            promo.add(rows::decimal(q, "DESCUENTO"), rows::text(q, "ES_EXCLUSIVO") == "S");
        }
        if (promo.exclusivo()) {
            item.Set_Dscto_pro_es_exclusivo("S");
        }
        item.Set_Descuento_promo(promo.percentage().to_double());
    }

    item.Set_Dscto_vol_es_exclusivo("N");
    {
        db::Statement q = db::Statement::kept(tr, kVolumenSql);
        q.set("ARTICULO_ID", id);
        q.open();
        for (std::size_t i = 0; i < kDescuentoVol.size() && q.fetch(); ++i) {
            (item.*kDescuentoVol[i])(rows::number(q, "DESCUENTO"));
            (item.*kUnidadesVol[i])(rows::number(q, "E_UNIDADES"));
            item.Set_Dscto_vol_es_exclusivo(rows::text(q, "ES_EXCLUSIVO"));
        }
    }

    {
        db::Statement q = db::Statement::kept(tr, kMaximoSql);
        q.set("V_ARTICULO_ID", id);
        q.execute();
        item.Set_Descuento_maximo(rows::number(q, "DESCUENTO_MAXIMO"));
    }

    const bool sincronizar = stock_sync_setting(tr) == "S";
    for (std::size_t i = 0; i < kExistencia.size(); ++i) {
        (item.*kExistencia[i])(0);
        (item.*kNombreAlmacen[i])("");
    }
    const bool kit_sin_existencia = es_almacenable == "N" && es_juego == "S";
    if (sincronizar) {
        if (es_almacenable == "S") {
            write_stock(tr, item, id);
        }
        if (kit_sin_existencia) {
            write_kit_capacities(tr, item, id);
        }
    }

    item.Set_Umv(0);
    if (kit_sin_existencia) {
        write_components(tr, item, id);
    }
}

}  // namespace

void GetCatArticulos(Call& call) {
    db::Transaction& tr = call.transaction();
    const ListasPrecios listas = read_price_lists(tr);
    db::Statement a = db::Statement::kept(tr, kArticuloSql);
    a.set("ARTICULO_ID", call.integer("ArticuloID"));
    a.open();
    documents::XmlDocument doc =
        documents::XmlDocument::with_root("Articulos", documents::Declaration::kWithout);
    const auto list = documents::GetArticulos(doc);
    while (a.fetch()) {
        write_article(tr, a, list.Add(), listas);
    }
    call.reply(doc.GetXML(), ReplyKind::Xml);
}

}  // namespace velmor::server
