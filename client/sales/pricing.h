#pragma once
// Prices, discounts and amounts of order and quote lines, exact on text::Decimal: unit prices
// at 6 decimals, quantities at 5, percentages at 6 (stored discounts at 2), money at 2, rounding
// half away from zero. No database and no windows here: callers read the rows and call these.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/decimal.h"

namespace velmor::client::sales {

using text::Decimal;

inline constexpr int kPriceScale = 6;
inline constexpr int kQuantityScale = 5;
inline constexpr int kPercentScale = 6;
inline constexpr int kStoredDiscountScale = 2;
inline constexpr int kMoneyScale = 2;

// Reading of a stored or typed value at a scale; NULL/empty as zero.
Decimal price(std::string_view text);
Decimal quantity(std::string_view text);
Decimal percent(std::string_view text);
Decimal money(std::string_view text);
Decimal at_scale(const std::optional<Decimal>& value, int scale);

// One of the five price lists of an article. -1 means no price in the list.
struct PriceList {
    std::string name;  // NOMBRE_PRECIO_n
    Decimal precio;    // PRECIO_n, without tax
    Decimal imp;       // PRECIO_n_IMP, with tax
    Decimal imp2;      // PRECIO_n_IMP2, with the substitute tax
};
using PriceLists = std::array<PriceList, 5>;

// The flags of the settings that pricing reads.
struct PricingSettings {
    bool precio_c_iva = false;     // PrecioUnitarioCIva not "N": unit prices hold the tax
    bool most_precios = true;      // MostPrecios = "S": the minimum price applies
    std::array<bool, 5> counts{};  // PreEmpresaPosNNoMostrar = "N": list n counts for the minimum
    bool usar_limite_credito = false;
};

// The list (1 to 5) whose name equals the customer's NOMBRE_PRECIO exactly ("PRECIO_1" when
// empty); list 1 when none does.
int price_list_for(std::string_view nombre_precio, const PriceLists& lists);

// A list price as a line takes it: -1 (no price) counts as 0.
Decimal list_price(const Decimal& value);

// The prices of a new line from list n: the unit price (with tax when precio_c_iva) and the tax
// price (the substitute-tax price when sustituir). nullopt when the tax is substituted and the
// list has no substitute-tax price: kSinPrecioImpuesto.
struct LinePrices {
    Decimal unit;  // PRECIO_UNITARIO
    Decimal imp;   // PRECIO_UNITARIO_IMP
};
std::optional<LinePrices> new_line_prices(const PriceLists& lists, int list, bool precio_c_iva,
                                          bool sustituir);

// The tax factor of an article as its price lists hold it, 1 + rate at 6 decimals: the tax
// price (the substitute-tax price when sustituir and the list has one) over the price of the
// list with the highest price above 0; 1 when no list has a price. A unit price typed in the
// grid takes its tax price from it, as the ERP taxes the price it receives.
Decimal tax_factor(const PriceLists& lists, bool sustituir);
// unit × factor at the price scale.
Decimal taxed_price(const Decimal& unit, const Decimal& factor);

// "Sel" of list n in the line editor. Nothing happens when the list's price is not above 0.
// Prices without tax under the substitute tax need the list's substitute-tax price: without it
// the line is refused (kSinPrecioImpuesto), as a new line is.
struct SelectedPrices {
    enum class Kind { Ninguno, SinPrecioImpuesto, Precio } kind = Kind::Ninguno;
    LinePrices prices;
};
SelectedPrices selected_list_prices(const PriceLists& lists, int list, bool precio_c_iva,
                                    bool sustituir);

// The lowest positive price of the lists that count, in list order from list 1; 0 (no minimum)
// when MostPrecios is off or list 1 does not count.
Decimal minimum_price(const PriceLists& lists, const PricingSettings& settings);

// The outputs of KXRUTA_GET_DSCTO as the procedure returned them.
struct DiscountFigures {
    Decimal descuento;
    Decimal promo;
    Decimal vol;
    Decimal cli;
    Decimal mayor_excl;
    bool topado = false;
};

// The four percentages a line stores: each figure rounded to 2 decimals. The amounts of the line
// are computed from these same stored values, so a line's amounts always match its discount.
struct StoredDiscounts {
    Decimal promo;
    Decimal vol;
    Decimal cli;
    Decimal neto;  // PCTJE_DSCTO
};
StoredDiscounts stored_discounts(const DiscountFigures& figures);

// units × price × (1 − discount/100), rounded once to money.
Decimal line_amount(const Decimal& units, const Decimal& unit_price, const Decimal& discount);

struct LineAmounts {
    Decimal neto;  // PRECIO_TOTAL_NETO
    Decimal imp;   // PRECIO_TOTAL_IMP
};
LineAmounts line_amounts(const Decimal& units, const LinePrices& prices, const Decimal& discount);

// A discount typed in the grid: empty is 0, held within 0..100.
Decimal clamp_discount(const std::optional<Decimal>& typed);
bool discount_in_range(const Decimal& discount, const Decimal& minimo, const Decimal& maximo);
// MinDscto / MaxDscto as numbers; 0 when not a number.
Decimal setting_percent(std::string_view text);

// Sale factor: units raised to the next multiple of the factor (positive units that are not a
// multiple rise, the others stay). Fixed point: 0.3 at factor 0.1 is a multiple.
Decimal AjustaFactorVenta(const Decimal& units, const Decimal& factor);
bool is_factor_multiple(const Decimal& units, const Decimal& factor);
// The factor as the sale-factor message shows it, shortest: "5", "0.5".
std::string shortest(const Decimal& value);

// The figures of KXRUTA_LIMITE_CREDITO that the rules read.
struct CreditFigures {
    Decimal limite_disponible;
    Decimal saldo_vencido;
    Decimal total_cobro;
};
enum class CreditVerdict { Ok, SaldoVencido, LimiteExcedido };
CreditVerdict credit_verdict(const CreditFigures& figures, bool usar_limite_credito);
// The message of a refusal; empty for Ok.
std::string credit_message(CreditVerdict verdict, const CreditFigures& figures);

// Units of a kit component in a line: the component's units per kit × the line's units, at the
// quantity scale (fractions kept).
Decimal component_units(const Decimal& per_kit, const Decimal& line_units);

// Tax-excluded share of a line's net amount under PrecioUnitarioCIva: net / (1 + r), with r
// the tax rate of the first list whose price without tax is above 0; 0 when none has a price.
Decimal net_without_tax(const Decimal& line_net, const PriceLists& lists);

// Header totals: IMPORTE_NETO and TOTAL_IMPUESTOS (never negative).
struct HeaderTotals {
    Decimal importe_neto;
    Decimal total_impuestos;
};
HeaderTotals header_totals(const Decimal& net_sum, const Decimal& imp_sum);

// The unit price breakdown of a line. A unit price of 0 has no tax share: tax 0.
struct Breakdown {
    Decimal unit;
    Decimal descuento;
    Decimal neto;
    Decimal impuesto;
    Decimal con_impuesto;
};
Breakdown breakdown(const Decimal& unit, const Decimal& unit_imp, const Decimal& discount);
// The five labels of the breakdown window: "##.00", the discount "0.00" when it is zero.
struct BreakdownTexts {
    std::string unit, descuento, neto, impuesto, con_impuesto;
};
BreakdownTexts breakdown_texts(const Breakdown& b);
// "##.00": two decimals, no integer digit when the integer part is zero (".50").
std::string format_hash_00(const Decimal& value);
// "#,##0.00".
std::string format_grouped(const Decimal& value);

// Messages of pricing refusals.
inline constexpr std::string_view kSinPrecioImpuesto =
    "Artículo con Precio Impuesto igual a cero,\r vuelva a sincronizar el artículo.";
inline constexpr std::string_view kFactorVentaPrefix =
    "Las unidades no corresponden a un múltiplo del factor de venta definido para el "
    "artículo.\rFactor de venta:";
inline constexpr std::string_view kSaldoVencido = "No es posible continuar, saldo vencido.";
inline constexpr std::string_view kLimiteExcedido =
    "No es posible continuar, límite de crédito excedido.";

}  // namespace velmor::client::sales
