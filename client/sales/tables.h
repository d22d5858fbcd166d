#pragma once
// Every statement of the order and quote editors and lists, grouped by the table it touches. Orders
// and quotes keep the same columns in tables of their own: their texts are written out side by
// side, one set per document kind. The rules bind the parameters and read the rows.
#include <string_view>

namespace velmor::client::sales::tables {

// The header table of a document kind: KXRUTA_PEDIDOS or KXRUTA_COTIZACIONES.
struct HeaderStatements {
    std::string_view insert;  // a new header of today, amounts 0, ESTATUS 'N'
    std::string_view read;    // the header with its customer's name and credit figures
    std::string_view fecha_cliente;
    std::string_view count_folio;
    std::string_view set_orden_compra;
    std::string_view set_descripcion;
    std::string_view set_cambiar_impuesto;
    std::string_view set_totales;
};

// The lines table of a document kind: KXRUTA_PEDIDOS_DET or KXRUTA_COTIZACIONES_DET.
struct LineStatements {
    std::string_view read;        // the document's lines with their articles, by line id
    std::string_view read_after;  // the same after the line :AFTER
    std::string_view count;
    std::string_view count_article;    // lines of the article :A but the line :L
    std::string_view sums;             // count and sums of the net and tax amounts
    std::string_view shares;           // net and tax amounts with the article's price lists
    std::string_view insert_priced;    // a captured line with its amounts
    std::string_view insert_unpriced;  // the line editor's new line, its amounts left to it
    std::string_view remove;
    std::string_view set_unidades_importes;
    std::string_view set_precio_importes;
    std::string_view set_dscto_importes;
    std::string_view set_importes;
    std::string_view set_unidades;
    std::string_view set_descuentos;
    std::string_view set_notas;
    std::string_view set_precios;
};

struct DocumentStatements {
    HeaderStatements header;
    LineStatements lines;
    // KXRUTA_CALC_TOTALES_PED or KXRUTA_CALC_TOTALES_COT: the totals box's five amounts.
    std::string_view totales;
};
extern const DocumentStatements kPedidos;
extern const DocumentStatements kCotizaciones;

// KXRUTA_PEDIDOS: what only an order has.
namespace pedidos {
extern const std::string_view kAlmacenConsignatario;
extern const std::string_view kSetAlmacen;
extern const std::string_view kSetConsignatario;
// The warehouse of the customer's last order (:TODOS = 1: of any customer's).
extern const std::string_view kUltimoAlmacen;
// The orders list: the orders of the customer (:CLIENTE_ID 0: of any), whose customer's name is
// LIKE :NOMBRE, of :FECHA and of the visit (:VISITA_ID 0: of any), with the customer's name and
// TOTAL.
extern const std::string_view kLista;
// The list's foot: TOTAL and the count of the orders of the list's filter but the visit.
extern const std::string_view kPie;
// The order converted from the quote :ID, dated :FECHA, of the visit :VISITA_ID.
extern const std::string_view kInsertDesdeCotizacion;
}  // namespace pedidos

// KXRUTA_COTIZACIONES: the quotes list and its conversion and deletion.
namespace cotizaciones {
// The quotes of the customer (:CLIENTE_ID 0: of any) whose customer's name is LIKE :NOMBRE,
// newest folio first, with the customer's name and TOTAL.
extern const std::string_view kLista;
// The list's foot: TOTAL and the count.
extern const std::string_view kPie;
// The quote's ESTATUS and its count of lines.
extern const std::string_view kEstatusLineas;
extern const std::string_view kCliente;
extern const std::string_view kSetCerrada;
extern const std::string_view kDelete;
}  // namespace cotizaciones

// KXRUTA_COTIZACIONES_DET
namespace cotizaciones_det {
// The quote's lines with their articles' names, by line id.
extern const std::string_view kLineasConNombre;
// Id, article and units of the quote's lines, by line id.
extern const std::string_view kLineas;
extern const std::string_view kDeleteDeCotizacion;
}  // namespace cotizaciones_det

// KXRUTA_ALMACENES
namespace almacenes {
extern const std::string_view kNombres;  // id and name, by name
extern const std::string_view kIdPorNombre;
// The default warehouse, else the main one, else the only one.
extern const std::string_view kPredeterminado;
}  // namespace almacenes

// KXRUTA_ARTICULOS: the capture's lookups.
namespace articulos {
extern const std::string_view kPorClave;  // principal or alternate key, upper case
extern const std::string_view kNombreContiene;
extern const std::string_view kPorNombre;
// Principal key first.
extern const std::string_view kPrimeroPorClave;
}  // namespace articulos

// KXRUTA_JUEGOS_DET and KXRUTA_PEDIDOS_SUB_DET: a kit's components and an order line's rows
// of them.
namespace juegos {
extern const std::string_view kComponentes;
extern const std::string_view kFilaComponente;
extern const std::string_view kSetFilaComponente;
extern const std::string_view kInsertFilaComponente;
// An order line's component rows with their articles.
extern const std::string_view kFilasComponentes;
extern const std::string_view kSetUnidadesFila;
extern const std::string_view kDeleteFila;
// A replaced component.
extern const std::string_view kSetArticuloFila;
// A component typed by hand, replaceable and modifiable.
extern const std::string_view kInsertFilaManual;
}  // namespace juegos

// KXRUTA_PEDIDOS_DET: the quick capture's and the orders list's statements of an order's lines.
namespace pedidos_det {
// The order's line of an article.
extern const std::string_view kLineaDelArticulo;
// A quick capture's line with its amounts.
extern const std::string_view kInsertRapida;
extern const std::string_view kPrecios;
// Units with their discounts and amounts.
extern const std::string_view kSetUnidadesDescuentos;
// The order's lines with their articles' names, by line id.
extern const std::string_view kLineasConNombre;
// A copy of the quote's line :DET as the line :NEW of the order :PEDIDO_ID.
extern const std::string_view kInsertDesdeCotizacion;
}  // namespace pedidos_det

}  // namespace velmor::client::sales::tables
