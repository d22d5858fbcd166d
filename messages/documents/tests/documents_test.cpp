/*
 * Exercises the typed getters and setters of the XML documents against fixture files, golden texts
 * and documents built in memory. The reading tests parse a fixture and walk an item's field table,
 * comparing each value with the field's position or element name. The writing tests set fields
 * with similarly numbered values and compare the whole serialised text, so element order and empty
 * elements count as much as content. The remaining tests serialise a document, parse the result
 * into a second one and read it back, which covers escaping, absent fields and nested collections.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>

#include "messages/documents/documents.h"
#include "platform/text/numbers.h"

// The tables' macros stay inside their headers.
#if defined(VELMOR_FIELDS) || defined(VELMOR_ITEM_TYPE) || defined(VELMOR_DOCUMENT_GETTER) || \
    defined(VELMOR_CLIENTE_FIELDS) || defined(VELMOR_ENC_FIELDS)
#error "a field table macro leaks out of its header"
#endif

namespace velmor::documents {
namespace {

// A file that cannot be opened records a failure but does not stop the test: the caller then
// receives an empty text and fails again at its own checks. Trailing line ends are cut because the
// results are compared byte for byte with GetXML, whose text ends at the root's closing tag.
// Binary mode keeps the line ends inside the file as they are.
std::string read_data(const std::string& name) {
    std::ifstream in(std::string(DOCUMENTS_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// The walk ends at the null attribute handle, which tests as false, so an element without
// attributes gives 0.
int attribute_count(pugi::xml_node n) {
    int count = 0;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        ++count;
    }
    return count;
}

// The fixtures hold, for the k-th field (from 1) of an item, the integer k, the number k.25 or
// the element's own name. Reading every field must find each value and create nothing.
template <class Item>
void expect_every_field(const Item& item) {
    // Both counts must be taken before the first getter runs. A getter that added a missing
    // element or attribute would otherwise be counted in the starting value and go unnoticed at
    // the end.
    const int children = item.GetChildNodeCount();
    const int attributes = attribute_count(item.GetDOMNode());
    int k = 0;
    Item::ForEachField([&](std::string_view tag, auto getter) {
        // Raised before the comparison, so the first field is number 1. The numbers follow the
        // order of ForEachField, so inserting a field in the middle of a table shifts the expected
        // value of each numeric field after it, and the fixture has to be renumbered.
        ++k;
        using Value = std::decay_t<decltype((item.*getter)())>;
        // The getter's return type picks the check. For the fourth field, a string must equal its
        // tag, a double must be 4.25 and an integer must be 4.
        if constexpr (std::is_same_v<Value, std::string>) {
            EXPECT_EQ((item.*getter)(), tag);
        } else if constexpr (std::is_same_v<Value, double>) {
            // The quarter shows that the fraction survives: a value cut to an integer on the way
            // would give 4 instead of 4.25. Quarters are exact in binary, so no rounding enters
            // the expected value.
            EXPECT_DOUBLE_EQ((item.*getter)(), k + 0.25) << tag;
        } else {
            EXPECT_EQ((item.*getter)(), k) << tag;
        }
    });
    // Without this an empty field table would pass, since no comparison would have run.
    EXPECT_GT(k, 0);
    EXPECT_EQ(item.GetChildNodeCount(), children) << item.GetNodeName() << ": a getter missed";
    EXPECT_EQ(attribute_count(item.GetDOMNode()), attributes) << item.GetNodeName();
}

template <class Root, class Getter>
auto first_item(XmlDocument& doc, Getter get_root) {
    const Root root = get_root(doc);
    EXPECT_EQ(root.GetCount(), 1);
    return root.GetItem(0);
}

TEST(Fixtures, SingleLevelDocumentsReadCompletely) {
    // The root getters return different types, so the lambda takes them as auto and is
    // instantiated for each one. The trace adds the file name to failures reported from inside
    // expect_every_field, which otherwise would not tell which document was being read.
    const auto check = [](const char* file, auto get_root) {
        SCOPED_TRACE(file);
        XmlDocument doc(read_data(file));
        const auto root = get_root(doc);
        // A failed ASSERT returns from the lambda only, so the files after this one are still
        // checked. It also keeps GetItem(0) from running on an empty root.
        ASSERT_EQ(root.GetCount(), 1);
        expect_every_field(root.GetItem(0));
    };
    check("clientes.xml", GetClientes);
    check("cliarts.xml", GetCliArts);
    check("clilingrus.xml", GetCliLinGrus);
    check("cobros.xml", GetCobros);
    check("visitas.xml", GetVisitas);
    check("clientesins.xml", GetClientesIns);
    check("dirsclientesins.xml", GetDirsClientesIns);
    check("dirsclientes.xml", GetDirsClientes);
    check("ciudades.xml", GetCiudades);
    check("almacenes.xml", GetALMACENES);
    check("formascobro.xml", GetFormasCobro);
    check("motivosvisitasinefectivas.xml", GetMotivosVisitasInefectivas);
    check("cuentasbancarias.xml", GetCuentasBancarias);
}

TEST(Fixtures, NamedGettersOfTheMixedCaseElements) {
    XmlDocument ciudades(read_data("ciudades.xml"));
    const auto ciudad = GetCiudades(ciudades).Get_Ciudad(0);
    // The fixture stores an element's own name as its text, so the lower-case value shows that
    // Get_Ciudad reads the element spelt "ciudad", although the getter has a capital.
    EXPECT_EQ(ciudad.Get_Ciudad(), "ciudad");
    EXPECT_EQ(ciudad.Get_Ciudad_Id(), 4);
    XmlDocument dirs(read_data("dirsclientesins.xml"));
    const auto dir = GetDirsClientesIns(dirs).Get_DirsClienteIns(0);
    EXPECT_EQ(dir.Get_DirCli_id(), 1);
    EXPECT_EQ(dir.Get_ClaveCliente(), "ClaveCliente");
    XmlDocument clientes(read_data("clientes.xml"));
    // DiaVisita holds 28 because it is the 28th field in table order. The writing test for the
    // same item sets it twelfth, so table order and written order differ here.
    EXPECT_EQ(GetClientes(clientes).Get_Cliente(0).Get_DiaVisita(), 28);
}

TEST(Fixtures, ArticuloWithComponent) {
    XmlDocument doc(read_data("articulos.xml"));
    const auto articulo = GetArticulos(doc).Get_Articulo(0);
    // Fetched before expect_every_field counts the article's children, so those counts compare
    // only the effect of the field getters.
    const auto componentes = articulo.Get_Componentes();
    ASSERT_EQ(componentes.GetCount(), 1);
    expect_every_field(componentes.Get_Componente(0));
    expect_every_field(articulo);
    EXPECT_EQ(articulo.Get_Articulo_id(), 1);
    // The component restarts its numbering at 1, so its Articulo_id has the same value as the
    // article's own.
    EXPECT_EQ(componentes.Get_Componente(0).Get_Articulo_id(), 1);
}

TEST(Fixtures, PedidoWithKitLine) {
    XmlDocument doc(read_data("pedidos.xml"));
    const auto pedido = GetPedidos(doc).Get_Pedido(0);
    expect_every_field(pedido.Get_Enc());
    const auto det = pedido.Get_Detalles().Get_Det(0);
    // Stops the test before index 0 is used on an empty collection.
    ASSERT_EQ(det.Get_SubDetalles().GetCount(), 1);
    expect_every_field(det.Get_SubDetalles().Get_SubDet(0));
    expect_every_field(det);
    EXPECT_EQ(det.Get_Posicion(), 1);
}

TEST(Fixtures, DepositoWithDetail) {
    XmlDocument doc(read_data("depositos.xml"));
    const auto deposito = GetDepositos(doc).Get_Deposito(0);
    ASSERT_EQ(deposito.Get_DepositosDet().GetCount(), 1);
    expect_every_field(deposito.Get_DepositosDet().Get_DepositoDet(0));
    expect_every_field(deposito);
}

TEST(Fixtures, ChangeListAndReplies) {
    XmlDocument ids(read_data("ids.xml"));
    const auto list = GetIDS(ids);
    ASSERT_EQ(list.GetCount(), 2);
    // The index is the position in the list, from 0, and the result is the number held there: 12
    // comes before 15 as in the fixture.
    EXPECT_EQ(list.Get_RegistroID(0), 12);
    EXPECT_EQ(list.Get_RegistroID(1), 15);

    XmlDocument cla(read_data("respuestaclaagente.xml"));
    const auto root = GetRespuestaClaAgente(cla);
    EXPECT_EQ(root.Get_SincronizarAlmacenes(), "SincronizarAlmacenes");
    // The reply's fields hang directly on the root, so the root itself is passed as the item, with
    // no GetItem step in between.
    expect_every_field(root);
    XmlDocument generica(read_data("respuestagenerica.xml"));
    expect_every_field(GetRespuestaGenerica(generica));
}

// Element names match by exact case. A child spelt in another way counts as absent, and an absent
// integer throws ConversionError instead of reading as 0, so a wrong spelling cannot pass for a
// valid id.
TEST(Fixtures, MisspeltElementIsNotFound) {
    XmlDocument doc("<Articulos><articulo><Articulo_id>5</Articulo_id></articulo></Articulos>");
    const auto articulo = GetArticulos(doc).Get_Articulo(0);
    EXPECT_THROW(articulo.Get_Articulo_id(), text::ConversionError);
    XmlDocument almacen("<ALMACENES><ALMACEN><almacen_id>5</almacen_id></ALMACEN></ALMACENES>");
    EXPECT_THROW(GetALMACENES(almacen).Get_ALMACEN(0).Get_ALMACEN_ID(), text::ConversionError);
}

TEST(WrittenOrder, Cliente) {
    auto doc = XmlDocument::with_root("Clientes");
    // Add returns a handle to the new element, and the setters write through it into doc, which
    // must therefore stay alive while c is in use.
    const auto c = GetClientes(doc).Add();
    c.Set_Cliente_id(1);
    c.Set_Nombre("nombre");
    c.Set_Contacto1("contacto1");
    c.Set_Estatus("estatus");
    c.Set_Causa_susp("causa_susp");
    c.Set_Condicion_pago("condicion_pago");
    c.Set_Tipo_cliente("tipo_cliente");
    c.Set_Zona_cliente("zona_cliente");
    c.Set_Cobrador("cobrador");
    c.Set_Vendedor("vendedor");
    c.Set_Notas("notas");
    // Numbers in this test are the position of the call: this is the twelfth, and Dias_atraso
    // further down is the 22nd. Keep the calls and the golden file in step when a field is added.
    c.Set_DiaVisita(12);
    c.Set_Ventas("ventas");
    c.Set_Cobros("cobros");
    c.Set_Descuento("descuento");
    c.Set_Direccion("direccion");
    c.Set_Anticipos("anticipos");
    c.Set_Email("email");
    c.Set_Telefono1("telefono1");
    c.Set_Via_embarque("via_embarque");
    c.Set_Ciud_est_pais("ciud_est_pais");
    c.Set_Dias_atraso(22);
    c.Set_Nombre_precio("nombre_precio");
    c.Set_Es_exclusivo("es_exclusivo");
    c.Set_Credito_disponible("credito_disponible");
    c.Set_Saldo_vencido("saldo_vencido");
    c.Set_Saldo_por_vencer("saldo_por_vencer");
    c.Set_Clave_cliente("clave_cliente");
    EXPECT_EQ(doc.GetXML(), read_data("golden_cliente.xml"));
}

TEST(WrittenOrder, Articulo) {
    // No XML declaration is requested, so the golden file for articles must start directly with
    // the root element.
    auto doc = XmlDocument::with_root("Articulos", Declaration::kWithout);
    const auto a = GetArticulos(doc).Add();
    a.Set_Articulo_id(1);
    a.Set_Nombre("nombre");
    a.Set_Unidad_venta("unidad_venta");
    a.Set_Unidad_compra("unidad_compra");
    a.Set_Contenido_unidad_compra("contenido_unidad_compra");
    a.Set_Notas_compras("notas_compras");
    a.Set_Notas_ventas("notas_ventas");
    a.Set_Linea_articulo("linea_articulo");
    a.Set_Grupo_linea("grupo_linea");
    a.Set_EsJuego("EsJuego");
    a.Set_EsAlmacenable("EsAlmacenable");
    a.Set_AplicarFactorVenta("AplicarFactorVenta");
    // Doubles are the position of the call plus a half, 13.5 for the thirteenth, so that the
    // decimal part shows in the written text.
    a.Set_FactorVenta(13.5);
    a.Set_Estatus("Estatus");
    a.Set_Clave_articulo_principal("clave_articulo_principal");
    a.Set_Clave_articulo_alterna("clave_articulo_alterna");
    a.Set_Precio_1(17.5);
    a.Set_Precio_2(18.5);
    a.Set_Precio_3(19.5);
    a.Set_Precio_4(20.5);
    a.Set_Precio_5(21.5);
    a.Set_Nombre_precio_1("nombre_precio_1");
    a.Set_Nombre_precio_2("nombre_precio_2");
    a.Set_Nombre_precio_3("nombre_precio_3");
    a.Set_Nombre_precio_4("nombre_precio_4");
    a.Set_Nombre_precio_5("nombre_precio_5");
    a.Set_Precio_1_imp(27.5);
    a.Set_Precio_2_imp(28.5);
    a.Set_Precio_3_imp(29.5);
    a.Set_Precio_4_imp(30.5);
    a.Set_Precio_5_imp(31.5);
    a.Set_Descuento_promo(32.5);
    a.Set_Descuento_vol_1(33.5);
    a.Set_Descuento_vol_2(34.5);
    a.Set_Descuento_vol_3(35.5);
    a.Set_Unidades_vol_1(36.5);
    a.Set_Unidades_vol_2(37.5);
    a.Set_Unidades_vol_3(38.5);
    a.Set_Precio_1_imp2(39.5);
    a.Set_Precio_2_imp2(40.5);
    a.Set_Precio_3_imp2(41.5);
    a.Set_Precio_4_imp2(42.5);
    a.Set_Precio_5_imp2(43.5);
    a.Set_Dscto_pro_es_exclusivo("dscto_pro_es_exclusivo");
    a.Set_Dscto_vol_es_exclusivo("dscto_vol_es_exclusivo");
    a.Set_Descuento_maximo(46.5);
    a.Set_Existencia_alm_1(47.5);
    a.Set_Nombre_almacen_1("nombre_almacen_1");
    a.Set_Existencia_alm_2(49.5);
    a.Set_Nombre_almacen_2("nombre_almacen_2");
    a.Set_Existencia_alm_3(51.5);
    a.Set_Nombre_almacen_3("nombre_almacen_3");
    a.Set_Umv(53.5);
    // The component is added after the article's own fields and counts from 1 again, which makes
    // Unidades, its third field, 3.5.
    const auto comp = a.Get_Componentes().Add();
    comp.Set_Articulo_id(1);
    comp.Set_Componente_id(2);
    comp.Set_Unidades(3.5);
    comp.Set_EsReemplazable("EsReemplazable");
    comp.Set_PermitirModifUnid("PermitirModifUnid");
    EXPECT_EQ(doc.GetXML(), read_data("golden_articulo.xml"));
}

TEST(WrittenOrder, Det) {
    auto doc = XmlDocument::with_root("Pedidos");
    // The handles in the middle of the chain are temporaries; d stays usable because the element
    // belongs to doc.
    const auto d = GetPedidos(doc).Add().Get_Detalles().Add();
    // Posicion stands outside the numbering, which starts with PedidoId at 1 and so gives
    // ArticuloId 4.
    d.Set_Posicion(1);
    d.Set_PedidoId(1);
    d.Set_PedidoDetId(2);
    d.Set_ClaveArticulo("ClaveArticulo");
    d.Set_ArticuloId(4);
    d.Set_PrecioUnitario("PrecioUnitario");
    d.Set_PrecioUnitarioImp("PrecioUnitarioImp");
    d.Set_PctjeDsctoPromo("PctjeDsctoPromo");
    d.Set_PctjeDsctoVol("PctjeDsctoVol");
    d.Set_PctjeDsctoCli("PctjeDsctoCli");
    d.Set_PctjeDscto("PctjeDscto");
    d.Set_PrecioTotalNeto("PrecioTotalNeto");
    d.Set_PrecioTotalImp("PrecioTotalImp");
    d.Set_Notas("Notas");
    d.Set_Unidades("Unidades");
    const auto s = d.Get_SubDetalles().Add();
    s.Set_PedidoSubDetId(1);
    s.Set_PedidoDetId(2);
    s.Set_ClaveArticulo("ClaveArticulo");
    s.Set_ArticuloId(4);
    s.Set_Unidades("Unidades");
    s.Set_EsReemplazable("EsReemplazable");
    s.Set_ModUnidades("ModUnidades");
    EXPECT_EQ(doc.GetXML(), read_data("golden_det.xml"));
}

TEST(WrittenOrder, EncAndDeposito) {
    auto pedidos = XmlDocument::with_root("Pedidos");
    const auto enc = GetPedidos(pedidos).Add().Get_Enc();
    enc.Set_PedidoId(1);
    enc.Set_Fecha("Fecha");
    enc.Set_Folio("Folio");
    enc.Set_ClienteId(4);
    enc.Set_OrdenCompra("OrdenCompra");
    enc.Set_FechaEntrega("FechaEntrega");
    enc.Set_MonedaId(7);
    enc.Set_Descripcion("Descripcion");
    enc.Set_ImporteNeto("ImporteNeto");
    enc.Set_TotalImpuestos("TotalImpuestos");
    enc.Set_Estatus("Estatus");
    enc.Set_VisitaId(12);
    enc.Set_SustituirImpuesto("SustituirImpuesto");
    enc.Set_AlmacenId(14);
    enc.Set_DirConsigId(15);
    const std::string fixture = read_data("pedidos.xml");
    // The expected text is the fixture up to and including its first closing Enc tag, whose length
    // is the 6 added to the position found. The two closing tags are then appended by hand,
    // because this order has no Detalles. The fixture must therefore keep Enc as the first child
    // of Pedido.
    EXPECT_EQ(pedidos.GetXML(),
              fixture.substr(0, fixture.find("</Enc>") + 6) + "</Pedido></Pedidos>");

    // A deposit takes its DepositosDet even when it covers no collection.
    auto doc = XmlDocument::with_root("Depositos");
    const auto depositos = GetDepositos(doc);
    // Both deposits go into the same document, the one with a detail first, and the expected text
    // below is assembled in that order.
    for (const bool with_collection : {true, false}) {
        const auto d = depositos.Add();
        d.Set_Deposito_cc_id(1);
        d.Set_Fecha("fecha");
        d.Set_Forma_cobro_id(3);
        d.Set_Cuenta_ban_id(4);
        d.Set_Referencia("referencia");
        d.Set_Descripcion("descripcion");
        d.Set_Importe("importe");
        const auto dets = d.Get_DepositosDet();
        // Creates the element even when no detail follows, so the second deposit is written with
        // an empty DepositosDet. For the first deposit, the later Add must use this same element,
        // as the expected text holds just one.
        dets.Ensure();
        if (with_collection) {
            const auto det = dets.Add();
            det.Set_Deposito_cc_det_id(1);
            det.Set_Folio("folio");
            det.Set_Cobro_id(3);
        }
    }
    const std::string one = read_data("depositos.xml");
    // The second argument of substr is a length, hence the subtraction. The search for the opening
    // tag includes its closing bracket, so it matches neither the root Depositos nor DepositosDet.
    const std::string item =
        one.substr(one.find("<Deposito>"), one.find("</Depositos>") - one.find("<Deposito>"));
    // The second deposit has the same fields as the first, so its text is the fixture's item cut
    // before DepositosDet, with an empty pair of tags in its place.
    const std::string empty =
        item.substr(0, item.find("<DepositosDet>")) + "<DepositosDet></DepositosDet></Deposito>";
    EXPECT_EQ(doc.GetXML(), one.substr(0, one.find("</Depositos>")) + empty + "</Depositos>");
}

// Builds the order upload as the client does and reads it back as the server does.
TEST(RoundTrip, PedidosWithTwoLinesAndAKitComponent) {
    auto doc = XmlDocument::with_root("Pedidos");
    {
        // The handles live in this inner block, so from here on only the serialised text carries
        // the order to the reading half.
        const auto pedido = GetPedidos(doc).Add();
        const auto enc = pedido.Get_Enc();
        enc.Set_PedidoId(7);
        enc.Set_Fecha("05/03/2024");
        enc.Set_Folio("P00000012");
        enc.Set_ClienteId(321);
        enc.Set_OrdenCompra("");
        enc.Set_FechaEntrega("");
        enc.Set_MonedaId(1);
        // Two layers of escaping apply. This call puts a backslash before each quotation mark, and
        // the XML writer later escapes the ampersand and the angle brackets.
        enc.Set_Descripcion(escape_order_text("Entregar \"antes\" & <temprano>"));
        enc.Set_ImporteNeto("125");
        enc.Set_TotalImpuestos("20");
        enc.Set_Estatus("P");
        enc.Set_VisitaId(9);
        enc.Set_SustituirImpuesto("N");
        enc.Set_AlmacenId(0);
        enc.Set_DirConsigId(-1);
        const auto detalles = pedido.Get_Detalles();
        for (int n = 1; n <= 2; ++n) {
            const auto det = detalles.Add();
            det.Set_Posicion(n);
            det.Set_PedidoId(7);
            det.Set_PedidoDetId(70 + n);
            det.Set_ClaveArticulo(n == 1 ? "A-1" : "KIT");
            det.Set_ArticuloId(100 + n);
            // The pattern fixes six decimals, so 10 is sent as "10.000000"; the quantity below
            // uses five, and 2.5 becomes "2.50000".
            det.Set_PrecioUnitario(text::format_pattern(10, "##0.000000"));
            det.Set_PrecioUnitarioImp(text::format_pattern(11.6, "##0.000000"));
            det.Set_PctjeDsctoPromo("0.000000");
            det.Set_PctjeDsctoVol("0.000000");
            det.Set_PctjeDsctoCli("0.000000");
            det.Set_PctjeDscto("0.000000");
            det.Set_PrecioTotalNeto("25.000000");
            det.Set_PrecioTotalImp("29.000000");
            det.Set_Notas("");
            det.Set_Unidades(text::format_pattern(2.5, "##0.00000"));
            if (n == 2) {
                const auto sub = det.Get_SubDetalles().Add();
                sub.Set_PedidoSubDetId(900);
                // Equals 70 + 2, the PedidoDetId of the line that holds this component.
                sub.Set_PedidoDetId(72);
                sub.Set_ClaveArticulo("COMP");
                sub.Set_ArticuloId(555);
                sub.Set_Unidades("3.00000");
                sub.Set_EsReemplazable("S");
                sub.Set_ModUnidades("N");
            }
        }
    }
    const std::string xml = doc.GetXML();
    // The order is serialised without indentation, and none of the texts set above contains a line
    // feed, so one found here would come from the writer.
    EXPECT_EQ(xml.find('\n'), std::string::npos);

    XmlDocument received(xml);
    const auto pedidos = GetPedidos(received);
    ASSERT_EQ(pedidos.GetCount(), 1);
    const auto enc = pedidos.Get_Pedido(0).Get_Enc();
    EXPECT_EQ(enc.Get_Folio(), "P00000012");
    EXPECT_EQ(enc.Get_Fecha(), "05/03/2024");
    EXPECT_EQ(enc.Get_ClienteId(), 321);
    EXPECT_EQ(enc.Get_FechaEntrega(), "");
    // Parsing undoes only the XML layer: the ampersand and brackets are back, while the
    // backslashes of escape_order_text remain part of the value.
    EXPECT_EQ(enc.Get_Descripcion(), "Entregar \\\"antes\\\" & <temprano>");
    EXPECT_EQ(enc.Get_DirConsigId(), -1);
    const auto detalles = pedidos.Get_Pedido(0).Get_Detalles();
    ASSERT_EQ(detalles.GetCount(), 2);
    const auto first = detalles.Get_Det(0);
    EXPECT_EQ(first.Get_Posicion(), 1);
    EXPECT_EQ(first.Get_ArticuloId(), 101);
    EXPECT_EQ(first.Get_PrecioUnitario(), "10.000000");
    EXPECT_EQ(first.Get_Unidades(), "2.50000");
    EXPECT_EQ(first.Get_SubDetalles().GetCount(), 0);  // absent: an empty collection
    const auto kit = detalles.Get_Det(1);
    EXPECT_EQ(kit.Get_Posicion(), 2);
    const auto subs = kit.Get_SubDetalles();
    ASSERT_EQ(subs.GetCount(), 1);
    EXPECT_EQ(subs.Get_SubDet(0).Get_ArticuloId(), 555);
    EXPECT_EQ(subs.Get_SubDet(0).Get_Unidades(), "3.00000");
}

TEST(Replies, BuiltThroughTheLibraryAreEscapedAndHaveNoDeclaration) {
    auto doc = XmlDocument::with_root("RespuestaClaAgente", Declaration::kWithout);
    const auto r = GetRespuestaClaAgente(doc);
    // An empty text must still produce its element, written as an opening and a closing tag and
    // not in the self-closing form, as the expected text below spells out.
    r.Set_ClaveAgente("");
    r.Set_SerieP("");
    r.Set_SerieC("");
    r.Set_ConsecutivoP("");
    // Passed in raw. The writer escapes the ampersand and both angle brackets and leaves the
    // accented letter alone; escaping here as well would double it.
    r.Set_BaseDatos("Ventas & <Cía>");
    r.Set_AutCobros("");
    r.Set_ActivarDepositos("N");
    r.Set_SincronizarAlmacenes("N");
    const std::string xml = doc.GetXML();
    EXPECT_EQ(xml,
              "<RespuestaClaAgente><ClaveAgente></ClaveAgente><SerieP></SerieP><SerieC></SerieC>"
              "<ConsecutivoP></ConsecutivoP><BaseDatos>Ventas &amp; &lt;Cía&gt;</BaseDatos>"
              "<AutCobros></AutCobros><ActivarDepositos>N</ActivarDepositos>"
              "<SincronizarAlmacenes>N</SincronizarAlmacenes></RespuestaClaAgente>");
    XmlDocument read(xml);
    EXPECT_EQ(GetRespuestaClaAgente(read).Get_BaseDatos(), "Ventas & <Cía>");
    EXPECT_EQ(GetRespuestaClaAgente(read).Get_ClaveAgente(), "");

    auto generica = XmlDocument::with_root("RespuestaGenerica", Declaration::kWithout);
    const auto g = GetRespuestaGenerica(generica);
    g.Set_Mensaje1("N");
    g.Set_Error("fallo <x>\r");
    XmlDocument back(generica.GetXML());
    // Mensaje2 was not set, and an absent text field reads as an empty string, unlike an absent
    // integer, which throws.
    EXPECT_EQ(GetRespuestaGenerica(back).Get_Mensaje2(), "");
    // Only checks that a text came through; what becomes of the carriage return is left open.
    EXPECT_FALSE(GetRespuestaGenerica(back).Get_Error().empty());
}

TEST(Cobros, AnswerEchoReadsAlike) {
    auto doc = XmlDocument::with_root("Cobros");
    const auto c = GetCobros(doc).Add();
    c.Set_Cobro_id(4);
    c.Set_Folio("C00000001");
    c.Set_Importe(text::format_pattern(150, "##0.000000"));
    // The general format gives a plain "0", while the pattern used for Importe pads 150 to
    // "150.000000". Both must come back as the same text.
    c.Set_Anticipo(text::format_general(0));
    const std::string sent = doc.GetXML();
    XmlDocument server(sent);
    const auto read = GetCobros(server).Get_Cobro(0);
    EXPECT_EQ(read.Get_Fecha(), "");  // absent: the echo stays the document sent
    EXPECT_EQ(server.GetXML(), sent);
    // Parses the server's own output, so the values have passed through two rounds of writing and
    // reading.
    XmlDocument echo(server.GetXML());
    const auto again = GetCobros(echo).Get_Cobro(0);
    EXPECT_EQ(again.Get_Cobro_id(), 4);
    EXPECT_EQ(again.Get_Folio(), "C00000001");
    EXPECT_EQ(again.Get_Importe(), "150.000000");
    EXPECT_EQ(again.Get_Anticipo(), "0");
}

}  // namespace
}  // namespace velmor::documents
