/*
 * Lists and changes the component rows of one kit line. Changes to an existing row first look it
 * up among the line's rows and check its flags, and a newly chosen article must pass
 * component_refusal before it is stored. Writes go through the shared Statements without a commit,
 * so they stand or fall with the caller's transaction. A refusal carries a notice for the window.
 */
#include "client/sales/kit_components.h"

#include "client/sales/tables.h"
#include "platform/text/ascii.h"

namespace velmor::client::sales {
namespace {

const KitOutcome kDone{true, std::nullopt};
// Neither done nor refused: with no notice, the window has nothing to show.
const KitOutcome kUnchanged{false, std::nullopt};

KitOutcome refused(ui::MessageKind kind, std::string_view text) {
    return {false, ui::Notice{kind, std::string(text)}};
}

// Passes on a notice that component_refusal has already built.
KitOutcome refused(std::optional<ui::Notice> notice) {
    return {false, std::move(notice)};
}

}  // namespace

// The reads follow the column order of kFilasComponentes. A null flag counts as "N", so a row
// without flags is locked.
std::vector<KitComponent> KitComponents::rows() {
    db::Statement& s = sql_(tables::juegos::kFilasComponentes);
    s.set("L", line_id_);
    s.open();
    std::vector<KitComponent> out;
    while (s.fetch())
        out.push_back({s.get_int64(0).value_or(0), s.get_int64(1).value_or(0),
                       s.get_text(2).value_or(""), s.get_text(3).value_or(""),
                       s.get_text(4).value_or(""), at_scale(s.get_decimal(5), kQuantityScale),
                       s.get_text(6).value_or("N"), s.get_text(7).value_or("N")});
    s.close();
    return out;
}

// Searches within this line's rows, so an id belonging to another line counts as missing. The
// temporary vector lives until the loop ends, which lets the match be moved out.
std::optional<KitComponent> KitComponents::row(std::int64_t row_id) {
    for (KitComponent& r : rows())
        if (r.id == row_id)
            return std::move(r);
    return std::nullopt;
}

// The kit test comes first, so an inactive kit gets the kit message. An article that does not
// exist gets the same message as an inactive one.
std::optional<ui::Notice> KitComponents::component_refusal(std::int64_t articulo_id) {
    const std::optional<Article> a = read_article(sql_, articulo_id);
    if (a && a->es_juego == "S")
        return ui::Notice{ui::MessageKind::Error, std::string(kJuegoComponente)};
    if (!a || a->estatus != "A")
        return ui::Notice{ui::MessageKind::Error, std::string(kArticuloBaja)};
    return std::nullopt;
}

KitOutcome KitComponents::set_units(std::int64_t row_id, std::string_view text) {
    const std::optional<KitComponent> r = row(row_id);
    if (!r)
        return kUnchanged;
    // Text with a comma is refused without parsing, so "1,5" is never taken for another number.
    const std::optional<Decimal> units =
        text.find(',') == std::string_view::npos ? Decimal::parse(text) : std::nullopt;
    if (!units || !(*units > Decimal()))
        return refused(ui::MessageKind::Error, kUnidadesComponente);
    if (r->permitir_modif_unid == "N") {
        // Both sides are at kQuantityScale, so retyping the stored value in another form, such as
        // "2.0" for 2, changes nothing and raises no box. A different value is refused.
        if (units->rescaled(kQuantityScale) != r->unidades)
            return refused(ui::MessageKind::Information, kNoModificable);
        return kUnchanged;
    }
    db::Statement& s = sql_(tables::juegos::kSetUnidadesFila);
    s.set("U", units->rescaled(kQuantityScale)).set("ID", row_id);
    s.execute();
    return kDone;
}

KitOutcome KitComponents::remove(std::int64_t row_id) {
    const std::optional<KitComponent> r = row(row_id);
    if (!r)
        return kUnchanged;
    if (r->es_reemplazable == "N")
        return refused(ui::MessageKind::Information, kNoEliminable);
    db::Statement& s = sql_(tables::juegos::kDeleteFila);
    s.set("ID", row_id);
    s.execute();
    return kDone;
}

// Needs an explicit "S", so a row that is missing is refused with the same box as a fixed one.
// replace relies on this test.
KitOutcome KitComponents::may_replace(std::int64_t row_id) {
    const std::optional<KitComponent> r = row(row_id);
    if (r && r->es_reemplazable == "S")
        return kDone;
    return refused(ui::MessageKind::Information, kNoReemplazable);
}

KitOutcome KitComponents::replace(std::int64_t row_id, std::int64_t articulo_id) {
    if (KitOutcome may = may_replace(row_id); !may.done)
        return may;
    if (std::optional<ui::Notice> refusal = component_refusal(articulo_id))
        return refused(std::move(refusal));
    // component_refusal has just found this article, so it is read again here for its key and used
    // without a test. The update leaves the row's units as they were.
    const std::optional<Article> a = read_article(sql_, articulo_id);
    db::Statement& s = sql_(tables::juegos::kSetArticuloFila);
    s.set("A", articulo_id).set("CLAVE", a->clave_principal).set("ID", row_id);
    s.execute();
    return kDone;
}

// Units are judged before the article, so when both are wrong the units box appears. The key is
// stored as passed; add_by_key is what swaps in the principal key.
KitOutcome KitComponents::add(std::int64_t articulo_id, std::string_view clave,
                              std::string_view units) {
    const std::optional<Decimal> u =
        units.find(',') == std::string_view::npos ? Decimal::parse(units) : std::nullopt;
    if (!u || !(*u > Decimal()))
        return refused(ui::MessageKind::Error, kUnidadesComponente);
    if (std::optional<ui::Notice> refusal = component_refusal(articulo_id))
        return refused(std::move(refusal));
    db::Statement& s = sql_(tables::juegos::kInsertFilaManual);
    s.set("ID", new_id(sql_))
        .set("L", line_id_)
        .set("A", articulo_id)
        .set("CLAVE", clave)
        .set("U", u->rescaled(kQuantityScale));
    s.execute();
    return kDone;
}

KitOutcome KitComponents::add_by_key(std::string_view clave, std::string_view units) {
    const std::int64_t id = article_by_key(clave);
    const std::optional<Article> a = id ? read_article(sql_, id) : std::nullopt;
    // An unknown key arrives as id 0, which leaves the refusal to component_refusal. The view into
    // the article's key holds during the call because a outlives it.
    return add(id, a ? std::string_view(a->clave_principal) : clave, units);
}

std::int64_t KitComponents::article_by_key(std::string_view clave) {
    db::Statement& s = sql_(tables::articulos::kPrimeroPorClave);
    // Folds ASCII letters; accented ones keep their case.
    s.set("K", text::ascii_upper(clave));
    s.open();
    const std::int64_t id = s.fetch() ? s.get_int64(0).value_or(0) : 0;
    s.close();
    return id;
}

}  // namespace velmor::client::sales
