#pragma once
// Document folios. An order or collection folio is the series of its KXRUTA_FOLIO row ('P'
// orders, 'C' collections) followed by the next consecutive number, zero-padded to the column's
// nine characters; the row's CONSECUTIVO is advanced in the caller's transaction, so a rolled
// back document gives its number back. A quote folio is the numeric maximum of the stored quote
// folios plus one. A folio that does not fit in the column is refused, never cut or emptied.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/db/db.h"

namespace velmor::client::sales {

inline constexpr std::size_t kFolioWidth = 9;
inline constexpr std::string_view kTipoPedido = "P";
inline constexpr std::string_view kTipoCobro = "C";

// A folio that cannot be made; what() is the message shown to the agent.
class FolioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// series + number zero-padded to width characters; nullopt when the series and the number's
// digits do not fit in width, or the number is not positive.
std::optional<std::string> format_folio(std::string_view series, std::int64_t number,
                                        std::size_t width = kFolioWidth);

// The next folio of the KXRUTA_FOLIO row of the type; CONSECUTIVO := the number taken. Throws
// FolioError when the type has no row or more than one, or the folio does not fit.
std::string next_series_folio(db::Transaction& transaction, std::string_view tipo);

// The tables whose folios are plain numbers.
enum class NumericFolios { Cotizaciones };

// The largest folio of the table taken as a number (folios of digits only), plus one; 1 when
// there is none. Throws FolioError when it does not fit.
std::string next_numeric_folio(db::Transaction& transaction, NumericFolios table);

// The message of a folio that does not fit.
std::string folio_too_long_message(std::string_view series, std::int64_t number);

}  // namespace velmor::client::sales
