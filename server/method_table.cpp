/*
 * Builds the one list that ties a remote method's name to its parameters, transaction form,
 * failure form and body function. Small helpers make the parameter specs, and the named failure
 * forms and the row builders block, probe and record hold what many rows have in common. The rows
 * are data only: no body is called here. The list is built on the first call of method_table and
 * is constant from then on; find_method searches it in order by the full posted name.
 */
#include "server/method_table.h"

#include <algorithm>

#include "server/methods.h"
#include "server/methods_blocks.h"
#include "server/methods_records.h"
#include "server/methods_uploads.h"
#include "server/methods_uploads_common.h"

namespace velmor::server {

namespace {

// The spec stores the name as a view and copies no characters, so the text must outlive the table.
// The string literals used below live for the whole program.
constexpr ParamSpec in_text(std::string_view n) {
    return {n, ParamType::Text, Direction::In};
}
constexpr ParamSpec in_int(std::string_view n) {
    return {n, ParamType::Integer, Direction::In};
}
constexpr ParamSpec in_number(std::string_view n) {
    return {n, ParamType::Number, Direction::In};
}
// A Var parameter is counted by input_count, so changing a row from out_text to var_text makes the
// method take one more element of the request.
constexpr ParamSpec var_text(std::string_view n) {
    return {n, ParamType::Text, Direction::Var};
}
// Out parameters take nothing from the request, and input_count skips them.
constexpr ParamSpec out_text(std::string_view n) {
    return {n, ParamType::Text, Direction::Out};
}
constexpr ParamSpec out_number(std::string_view n) {
    return {n, ParamType::Number, Direction::Out};
}

using Kind = FailureForm::Kind;
using Trail = FailureForm::Trail;

// All members at their defaults: Kind::Escape, no added texts and no reply builder.
constexpr FailureForm kEscape{};
// Block downloads, probes, counts and id lists: the message and a carriage return.
constexpr FailureForm kMessageCr{.kind = Kind::Caught, .suffix = "\r"};
// Visits: the message alone.
constexpr FailureForm kMessage{.kind = Kind::Caught};
// Orders, customers, consignees: the message, then the step and the order header's note.
constexpr FailureForm kUploadSteps{.kind = Kind::Caught, .trail = Trail::AfterMessage};
// Collections: the step, then the message.
constexpr FailureForm kCollectionUpload{.kind = Kind::Caught, .trail = Trail::BeforeMessage};
// Deposits: the message and a carriage return.
constexpr FailureForm kUploadCr{.kind = Kind::Caught, .suffix = "\r"};
// Order and collection verifications: a failure answers "not stored"; the message is not sent.
std::string not_stored(std::string_view) {
    // The message parameter is unnamed but has to stay, because FailureForm::reply is a plain
    // function pointer with this signature.
    return uploads::generic_reply("0", "N");
}
constexpr FailureForm kNotStored{.kind = Kind::Caught, .reply = &not_stored};
std::string deposit_not_stored(std::string_view message) {
    // The carriage return is appended here because a form with a reply builder does not use its
    // suffix. Unlike not_stored, this reply does carry the message.
    return uploads::generic_reply("N", "", std::string(message) + "\r");
}
constexpr FailureForm kDepositNotStored{.kind = Kind::Caught, .reply = &deposit_not_stored};
// A failed connection and a failure in the body get different lead texts: a body that fails with
// "x" answers "Error general: x".
constexpr FailureForm kHandshake{.kind = Kind::Caught,
                                 .prefix = "Error general: ",
                                 .connect_prefix = "Conectando a la base de datos: "};

// Row shape for downloads that need only the agent and the last key; input_count is 3, as Error is
// a Var. Downloads with a further parameter, such as GetExistencias with Sincronizar, are written
// out in full in the table.
MethodSpec block(std::string_view name, MethodBody body) {
    return {name,
            {in_text("Agente"), in_int("IdUltSin"), var_text("Error")},
            TransactionForm::Commit,
            kMessageCr,
            body};
}
// The same forms as block but without IdUltSin, since a probe asks for the largest key and has no
// starting point. Its input_count is 2.
MethodSpec probe(std::string_view name, MethodBody body) {
    return {
        name, {in_text("Agente"), var_text("Error")}, TransactionForm::Commit, kMessageCr, body};
}
// Record rows share Implicit and Escape, so nothing is committed and a failure is answered as an
// error status. The parameter list is taken by value and moved into the row.
MethodSpec record(std::string_view name, std::vector<ParamSpec> params, MethodBody body) {
    return {name, std::move(params), TransactionForm::Implicit, kEscape, body};
}
// Rows are initialised by position: name, parameters, transaction form, failure form, body. A new
// MethodSpec field therefore belongs after body, or the rows written here no longer line up. Names
// must be unique, because find_method stops at the first match and a second row of the same name
// would never be reached.
std::vector<MethodSpec> build_table() {
    // GetUMV is the one row with TransactionForm::None, which fits its empty body. GetListaIDs and
    // the three verifications use NoCommit, so their transaction is rolled back even on success,
    // while the uploads are committed once after the body returns.
    return {
        {"GetClaveAgente",
         {in_text("NoSerie"), out_text("ClaveAgente"), out_text("SerieP"), out_text("SerieC"),
          out_text("ConsecutivoP"), out_text("BaseDatos"), out_text("AutCobros"),
          out_text("ActivarDepositos"), out_text("SincronizarAlmacenes"), out_text("Error")},
         TransactionForm::Implicit,
         kHandshake,
         GetClaveAgente},
        {"GetListaIDs",
         {in_text("Tabla"), in_text("ClaveAgente"), in_int("Dias"), in_int("IdUltSin"),
          var_text("Error")},
         TransactionForm::NoCommit,
         kEscape,
         GetListaIDs},
        record("GetCatCiudades", {in_int("CiudadID")}, GetCatCiudades),
        record("GetCatClientes", {in_int("ClienteID"), out_text("Error")}, GetCatClientes),
        record("GetCatCliArt", {in_int("ClienteID")}, GetCatCliArt),
        record("GetCatCliLinGru", {in_int("ClienteID"), in_text("Tipo")}, GetCatCliLinGru),
        record("GetCatDirsClientes", {in_int("DirClienteID"), out_text("Error")},
               GetCatDirsClientes),
        record("GetCatArticulos", {in_int("ArticuloID")}, GetCatArticulos),
        record("GetCatFormaCobro", {in_int("FormaCobroCCid")}, GetCatFormaCobro),
        record("GetCatVisitaInefectiva", {in_int("MotivoID")}, GetCatVisitaInefectiva),
        record("GetCuentasBan", {in_int("CuentaBanId")}, GetCuentasBan),
        record("GetAlmacen", {in_int("AlmacenId")}, GetAlmacen),
        probe("BuscarUltCiudad", BuscarUltCiudad),
        probe("BuscarUltMotivo", BuscarUltMotivo),
        probe("BuscarUltFormaCobro", BuscarUltFormaCobro),
        probe("BuscarUltCliente", BuscarUltCliente),
        probe("BuscarUltDirCliente", BuscarUltDirCliente),
        {"BuscarUltPolDesArtCli",
         {in_text("Agente"), in_text("Tipo"), in_int("ClienteId"), var_text("Error")},
         TransactionForm::Commit,
         kMessageCr,
         BuscarUltPolDesArtCli},
        probe("BuscarUltArticulo", BuscarUltArticulo),
        probe("BuscarUltAlmacen", BuscarUltAlmacen),
        probe("BuscarUltCuentaBan", BuscarUltCuentaBan),
        block("GetCCiudades", GetCCiudades),
        block("GetCMotivos", GetCMotivos),
        block("GetCFormasCobro", GetCFormasCobro),
        block("GetCClientes", GetCClientes),
        block("GetLCClientes", GetLCClientes),
        block("GetDirClientes", GetDirClientes),
        block("GetDirsClientes", GetDirsClientes),
        block("GetDAtrasoClientes", GetDAtrasoClientes),
        block("GetClaClientes", GetClaClientes),
        block("GetSaldosClientes", GetSaldosClientes),
        block("GetPreciosClientes", GetPreciosClientes),
        {"GetDesctosClientes",
         {in_text("Agente"), in_text("Tipo"), in_int("IdUltSin"), in_int("ClienteId"),
          var_text("Error")},
         TransactionForm::Commit,
         kMessageCr,
         GetDesctosClientes},
        block("GetCArticulos", GetCArticulos),
        block("GetClaPArticulos", GetClaPArticulos),
        block("GetClaAArticulos", GetClaAArticulos),
        block("GetPreArticulos", GetPreArticulos),
        block("GetPreArticulosCImpto", GetPreArticulosCImpto),
        block("GetPreArticulosCImpto2", GetPreArticulosCImpto2),
        block("GetDsctoPromo", GetDsctoPromo),
        block("GetDsctoVolumen", GetDsctoVolumen),
        block("GetDsctoMax", GetDsctoMax),
        {"GetExistencias",
         {in_text("Agente"), in_int("IdUltSin"), var_text("Error"), var_text("Sincronizar")},
         TransactionForm::Commit,
         kMessageCr,
         GetExistencias},
        block("GetJuegosDet", GetJuegosDet),
        block("GetCAlmacenes", GetCAlmacenes),
        block("GetCCuentasBan", GetCCuentasBan),
        {"GetUMV",
         {in_text("Agente"), in_int("IdUltSin"), var_text("Error"), var_text("Sincronizar")},
         TransactionForm::None,
         kEscape,
         GetUMV},
        {"ExistenDsctoCliArt",
         {in_text("Tipo"), var_text("Error")},
         TransactionForm::Commit,
         kMessageCr,
         ExistenDsctoCliArt},
        {"InsertaPedidos",
         {in_text("Pedidos"), in_text("Agente"), out_text("Error")},
         TransactionForm::Commit,
         kUploadSteps,
         InsertaPedidos},
        {"VerificaPedido",
         {in_text("Folio"), in_text("Agente"), out_number("Importe"), out_text("Existe")},
         TransactionForm::NoCommit,
         kNotStored,
         VerificaPedido},
        {"InsertaCobros",
         {in_text("Cobros"), in_text("Agente"), out_text("Error"), out_text("XMLresult")},
         TransactionForm::Commit,
         kCollectionUpload,
         InsertaCobros},
        {"VerificarCR",
         {in_text("Folio"), in_text("Agente"), out_number("Importe"), out_text("Existe")},
         TransactionForm::NoCommit,
         kNotStored,
         VerificarCR},
        {"InsertaDepositos",
         {in_text("Depositos"), in_text("Agente"), out_text("Error"), out_text("XMLresult")},
         TransactionForm::Commit,
         kUploadCr,
         InsertaDepositos},
        {"VerificarDep",
         {in_int("FormaCobroId"), in_int("CuentaBanId"), in_number("Importe"), in_text("Fecha"),
          out_text("Error"), out_text("Existe")},
         TransactionForm::NoCommit,
         kDepositNotStored,
         VerificarDep},
        {"Visitas",
         {in_text("VisitasXML"), in_text("ClaveAgente"), out_text("Error")},
         TransactionForm::Commit,
         kMessage,
         Visitas},
        {"InsertaClientes",
         {in_text("Clientes"), in_text("Agente"), out_text("Error")},
         TransactionForm::Commit,
         kUploadSteps,
         InsertaClientes},
        {"InsertaDirsClientes",
         {in_text("Clientes"), in_text("Agente"), out_text("Error")},
         TransactionForm::Commit,
         kUploadSteps,
         InsertaDirsClientes},
    };
}

}  // namespace

std::size_t MethodSpec::input_count() const {
    // Counting everything but Out makes Var an input: GetExistencias has two In and two Var
    // parameters and gives 4, while GetClaveAgente has one In and nine Out and gives 1.
    return static_cast<std::size_t>(std::count_if(
        params.begin(), params.end(), [](const auto& p) { return p.direction != Direction::Out; }));
}

std::span<const MethodSpec> method_table() {
    // The language initialises a local static once, even when several threads make the first call
    // together. The vector is never changed afterwards, so the returned span and the pointers from
    // find_method stay valid while the program runs, and callers do not own them.
    static const std::vector<MethodSpec> table = build_table();
    return table;
}

// The match is exact and case-sensitive and needs the prefix: "updateGetUMV" finds its row,
// "GetUMV" gives nullptr.
const MethodSpec* find_method(std::string_view full_name) {
    for (const MethodSpec& m : method_table()) {
        // 6 is the length of "update". "updateGetUMV" has 12 characters, 6 plus the 6 of "GetUMV".
        // The size test rules out most rows cheaply and also ensures that substr(6) starts within
        // the text. Comparing in parts avoids building a string per row, as full_name() would.
        if (full_name.size() == m.name.size() + 6 && full_name.starts_with("update") &&
            full_name.substr(6) == m.name) {
            return &m;
        }
    }
    return nullptr;
}

}  // namespace velmor::server
