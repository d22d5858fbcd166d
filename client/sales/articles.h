#pragma once
// What the editors read of articles and customers, and the statement cache they run on.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/sales/pricing.h"
#include "platform/db/db.h"

namespace velmor::client::sales {

// Prepared statements of one transaction, prepared on first use and reused.
class Statements {
  public:
    explicit Statements(db::Transaction& transaction) : transaction_(transaction) {}
    // The statement of the text, its parameters cleared.
    db::Statement& operator()(std::string_view sql);
    db::Transaction& transaction() const { return transaction_; }

  private:
    db::Transaction& transaction_;
    std::map<std::string, std::unique_ptr<db::Statement>, std::less<>> cache_;
};

struct Article {
    std::int64_t id = 0;
    std::string nombre;
    std::string clave_principal;
    std::string clave_alterna;
    std::string estatus;
    std::string unidad_venta;
    PriceLists lists;
    std::string aplicar_factor_venta;
    Decimal factor_venta;
    std::string es_juego;
    std::string es_almacenable;

    // A kit that is not stocked itself: sold as its components.
    bool is_kit() const { return es_juego == "S" && es_almacenable == "N"; }
    bool applies_factor() const { return aplicar_factor_venta == "S" && factor_venta > Decimal(); }
};

// A new id from KXRUTA_GEN_DOCTO_ID.
std::int64_t new_id(Statements& sql);

// nullopt when the article does not exist.
std::optional<Article> read_article(Statements& sql, std::int64_t id);
// NOMBRE_PRECIO of the customer; empty when none.
std::string customer_price_list(Statements& sql, std::int64_t cliente_id);

// KXRUTA_GET_DSCTO for the customer, article and units.
DiscountFigures discount_of(Statements& sql, std::int64_t cliente_id, std::int64_t articulo_id,
                            const Decimal& units);
// KXRUTA_LIMITE_CREDITO for the date and customer.
CreditFigures credit_of(Statements& sql, const text::Date& fecha, std::int64_t cliente_id);

// The status test of a line's article: empty when it may be sold, else the message.
std::string status_message(std::string_view estatus);

inline constexpr std::string_view kArticuloRegistrado =
    "El artículo ya se encuentra registrado, no es posible continuar.";

}  // namespace velmor::client::sales
