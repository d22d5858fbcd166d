/*
 * Builds document folios in two ways: from a counter row that is read and advanced, or from the
 * highest number already stored. Both check the width through format_folio and throw FolioError
 * when the number does not fit. Nothing is committed here, so a folio becomes final with the
 * caller's transaction.
 */
#include "client/sales/folio.h"

#include "platform/text/numbers.h"

namespace velmor::client::sales {

// Series "A" with number 42 and width 9 needs 9 - 1 - 2 = 6 zeros, giving "A00000042".
std::optional<std::string> format_folio(std::string_view series, std::int64_t number,
                                        std::size_t width) {
    if (number <= 0)
        return std::nullopt;
    const std::string digits = text::format_int(number);
    // Must precede the padding: the sizes are unsigned, so a negative difference would wrap to a
    // huge count of zeros.
    if (series.size() + digits.size() > width)
        return std::nullopt;
    return std::string(series) + std::string(width - series.size() - digits.size(), '0') + digits;
}

std::string folio_too_long_message(std::string_view series, std::int64_t number) {
    return "El folio de la serie \"" + std::string(series) + "\" con el consecutivo " +
           text::format_int(number) + " no cabe en " + text::format_int(kFolioWidth) +
           " caracteres.\rVerifique el consecutivo de la serie y vuelva a intentar.";
}

std::string next_series_folio(db::Transaction& transaction, std::string_view tipo) {
    db::Statement read(transaction,
                       "SELECT SERIE, CONSECUTIVO FROM KXRUTA_FOLIO WHERE TIPO = :TIPO");
    read.set("TIPO", tipo);
    read.open();
    if (!read.fetch())
        throw FolioError("No existe la serie de folios del tipo \"" + std::string(tipo) + "\".");
    std::string series = read.get_text(0).value_or("");
    // Trailing blanks, as a fixed-width column pads them, would otherwise count towards the width
    // and end up inside the folio.
    while (!series.empty() && series.back() == ' ')
        series.pop_back();
    const std::int64_t number = read.get_int64(1).value_or(0) + 1;
    read.close();
    // Checked before the update, so a folio that does not fit leaves the counter as it was.
    const std::optional<std::string> folio = format_folio(series, number);
    if (!folio)
        throw FolioError(folio_too_long_message(series, number));
    db::Statement advance(transaction,
                          "UPDATE KXRUTA_FOLIO SET CONSECUTIVO = :N WHERE TIPO = :TIPO");
    advance.set("N", number).set("TIPO", tipo);
    advance.execute();
    // 0 rows means the type vanished after the read; 2 or more means the series is duplicated.
    if (advance.affected_rows() != 1)
        throw FolioError("La serie de folios del tipo \"" + std::string(tipo) +
                         "\" no está registrada una sola vez.");
    return *folio;
}

std::string next_numeric_folio(db::Transaction& transaction, NumericFolios table) {
    std::string_view sql;
    switch (table) {
        case NumericFolios::Cotizaciones:
            sql =
                "SELECT MAX(CAST(TRIM(FOLIO) AS BIGINT)) FROM KXRUTA_COTIZACIONES "
                "WHERE TRIM(FOLIO) SIMILAR TO '[0-9]{1,9}'";
            break;
    }
    db::Statement read(transaction, sql);
    read.open();
    // MAX over no matching rows gives one row holding null, which counts as 0, so the first folio
    // is 1.
    const std::int64_t number = (read.fetch() ? read.get_int64(0).value_or(0) : 0) + 1;
    read.close();
    // Used just as a width check: after 999999999 the next number has ten digits and is refused.
    // The padded text is dropped, so 41 is followed by "42".
    const std::optional<std::string> folio = format_folio("", number);
    if (!folio)
        throw FolioError(folio_too_long_message("", number));
    // Plain digits, no leading zeros.
    return text::format_int(number);
}

}  // namespace velmor::client::sales
