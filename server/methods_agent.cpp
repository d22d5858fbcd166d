// The agent handshake and the methods that do nothing.
#include "messages/documents/respuestas.h"
#include "platform/text/codepage.h"
#include "server/agent_queries.h"
#include "server/call.h"
#include "server/methods.h"

namespace velmor::server {

namespace {

std::size_t char_count(std::string_view utf8) {
    return text::utf8_to_utf32(utf8).size();
}

// The folio without as many leading characters as the series has.
std::string GetConsecutivo(std::string_view cadena, std::string_view serie_ped) {
    // Both texts are measured in code points, so a letter of several UTF-8 bytes is never cut in
    // half. Only the length of the series counts, its characters are not compared: folio
    // "AB000123" with series "AB" gives "000123".
    const std::u32string folio = text::utf8_to_utf32(cadena);
    const std::size_t n = char_count(serie_ped);
    // A folio no longer than the series, such as the empty one when no order was found, gives an
    // empty text; the test also keeps substr from starting past the end.
    return n >= folio.size() ? std::string() : text::utf32_to_utf8(folio.substr(n));
}

}  // namespace

void GetClaveAgente(Call& call) {
    // When no agent has the serial number, the texts stay empty, this "N" stands, and the method
    // still goes on to reply.
    std::string clave, serie_p, serie_c, aut_cobros, sincronizar = "N";
    {
        db::Statement q = call.statement(kAgentSql);
        q.set("NUMERO_SERIE", call.text("NoSerie"));
        q.open();
        if (q.fetch()) {
            clave = q.get_text(0).value_or("");
            serie_p = q.get_text(1).value_or("");
            serie_c = q.get_text(2).value_or("");
            aut_cobros = q.get_text(3).value_or("");
            sincronizar = q.get_text(4).value_or("N");
        }
    }
    // A series of "@" counts as no series. It is cleared before the pattern is built, so it
    // reaches neither the search nor the reply.
    if (serie_p == "@") {
        serie_p.clear();
    }
    // A series of at most two characters gets a zero before the wildcard: "AB" gives "AB0%", "ABC"
    // gives "ABC%" and an empty series gives "0%".
    const std::string pattern = serie_p + (char_count(serie_p) <= 2 ? "0" : "") + "%";
    std::string max_folio;
    {
        db::Statement q = call.statement(kMaxFolioSql);
        q.set("SERIE_PEDIDO", pattern);
        q.open();
        if (q.fetch()) {
            max_folio = q.get_text("MAX").value_or("");
        }
    }
    std::string depositos = "N";
    {
        db::Statement q = call.statement(kDepositsSql);
        q.open();
        // The second column is used only when the first is above zero; no row, a null or a zero
        // leaves "N".
        if (q.fetch() && q.get_int64(0).value_or(0) > 0) {
            depositos = q.get_text(1).value_or("N");
        }
    }

    documents::XmlDocument doc =
        documents::XmlDocument::with_root("RespuestaClaAgente", documents::Declaration::kWithout);
    const auto r = documents::GetRespuestaClaAgente(doc);
    r.Set_ClaveAgente(clave);
    r.Set_SerieP(serie_p);
    r.Set_SerieC(serie_c);
    r.Set_ConsecutivoP(GetConsecutivo(max_folio, serie_p));
    r.Set_BaseDatos(call.settings().database);
    r.Set_AutCobros(aut_cobros);
    r.Set_ActivarDepositos(depositos);
    r.Set_SincronizarAlmacenes(sincronizar);
    call.reply(doc.GetXML(), ReplyKind::Xml);
}

// Sets no parameter and makes no reply.
void GetUMV(Call&) {}

}  // namespace velmor::server
