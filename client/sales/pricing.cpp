/*
 * Turns price lists, discount figures and units into the prices, taxes and amounts of a line, and
 * formats some of them for display. A new line follows one path: price_list_for picks the list
 * number, new_line_prices reads the unit and tax price from it, stored_discounts rounds the
 * discount figures, and line_amounts multiplies units, prices and the stored net discount. Units
 * that must follow a sale factor go through AjustaFactorVenta before that, since discounts and
 * amounts depend on them. Nothing is kept between calls, so the results depend on the arguments
 * alone.
 */
#include "client/sales/pricing.h"

namespace velmor::client::sales {
namespace {

// Text that does not parse also becomes zero, so a caller that must tell a bad entry from a real 0
// has to call Decimal::parse itself, as QuickCapture::set_cantidad does.
Decimal read_at(std::string_view text, int scale) {
    const std::optional<Decimal> value = Decimal::parse(text);
    return value ? value->rescaled(scale) : Decimal::from_units(0, scale);
}

const Decimal kHundred = Decimal::from_int(100);

}  // namespace

Decimal price(std::string_view text) {
    return read_at(text, kPriceScale);
}
Decimal quantity(std::string_view text) {
    return read_at(text, kQuantityScale);
}
Decimal percent(std::string_view text) {
    return read_at(text, kPercentScale);
}
Decimal money(std::string_view text) {
    return read_at(text, kMoneyScale);
}
Decimal at_scale(const std::optional<Decimal>& value, int scale) {
    return value ? value->rescaled(scale) : Decimal::from_units(0, scale);
}

// The result counts from 1, so callers subtract 1 before indexing the lists. If two lists share
// the name, the lower number wins.
int price_list_for(std::string_view nombre_precio, const PriceLists& lists) {
    const std::string_view name = nombre_precio.empty() ? "PRECIO_1" : nombre_precio;
    for (int n = 0; n < 5; ++n)
        if (lists[n].name == name)
            return n + 1;
    return 1;
}

Decimal list_price(const Decimal& value) {
    return value == Decimal::from_int(-1) ? Decimal::from_units(0, kPriceScale)
                                          : value.rescaled(kPriceScale);
}

// A list number outside 1..5 makes lists.at throw instead of reading past the array. The nullopt
// return is separate from a price of 0, which is a valid result here and is left to the caller to
// judge.
std::optional<LinePrices> new_line_prices(const PriceLists& lists, int list, bool precio_c_iva,
                                          bool sustituir) {
    const PriceList& l = lists.at(list - 1);
    LinePrices prices;
    prices.unit = list_price(precio_c_iva ? l.imp : l.precio);
    if (sustituir) {
        if (l.imp2.is_zero())
            return std::nullopt;
        prices.imp = list_price(l.imp2);
    } else {
        prices.imp = list_price(l.imp);
    }
    return prices;
}

// With lists at 100 (116 with tax) and 80 (92.80 with tax), the list at 100 is taken and the
// factor is 116 / 100 = 1.160000. The test above 0 leaves out the -1 of a list without price, and
// on equal prices the earlier list stays.
Decimal tax_factor(const PriceLists& lists, bool sustituir) {
    const PriceList* best = nullptr;
    for (const PriceList& l : lists)
        if (l.precio > Decimal() && (!best || l.precio > best->precio))
            best = &l;
    if (!best)
        return Decimal::from_int(1).rescaled(kPriceScale);
    const Decimal& imp = sustituir && best->imp2 > Decimal() ? best->imp2 : best->imp;
    // A list without a tax price gives no rate.
    if (!(imp > Decimal()))
        return Decimal::from_int(1).rescaled(kPriceScale);
    return Decimal::divide(imp, best->precio, kPriceScale);
}

Decimal taxed_price(const Decimal& unit, const Decimal& factor) {
    return Decimal::multiply(unit, factor, kPriceScale);
}

// Has three outcomes: an empty result (Ninguno) leaves the line as it is, SinPrecioImpuesto
// refuses it, and Precio carries the new pair. The first test looks at the price the line would
// take, so with precio_c_iva a list counts by its imp and not by its precio.
SelectedPrices selected_list_prices(const PriceLists& lists, int list, bool precio_c_iva,
                                    bool sustituir) {
    using Kind = SelectedPrices::Kind;
    const PriceList& l = lists.at(list - 1);
    const Decimal p = precio_c_iva ? l.imp : l.precio;
    if (!(p > Decimal()))
        return {};
    LinePrices prices{p.rescaled(kPriceScale), l.imp.rescaled(kPriceScale)};
    if (sustituir) {
        // When unit prices already hold the tax, a missing substitute-tax price is no refusal: the
        // tax price falls back to imp below.
        if (l.imp2.is_zero() && !precio_c_iva)
            return {Kind::SinPrecioImpuesto, {}};
        prices.imp = (l.imp2.is_zero() ? l.imp : l.imp2).rescaled(kPriceScale);
    }
    return {Kind::Precio, prices};
}

Decimal minimum_price(const PriceLists& lists, const PricingSettings& settings) {
    Decimal none = Decimal::from_units(0, kPriceScale);
    if (!settings.most_precios)
        return none;
    std::array<Decimal, 5> p{};
    for (int n = 0; n < 5; ++n) {
        const Decimal candidate = settings.precio_c_iva ? lists[n].imp : lists[n].precio;
        // A list that does not count, or has no positive price, is held as 0 so that the search
        // below can pass over it.
        p[n] = candidate > Decimal() && settings.counts[n] ? candidate : none;
    }
    // List 1 seeds the search, and a 0 there stays to the end because no positive price is below
    // it. With 100, 80 and 90 in lists 1 to 3 and list 2 not counting, p starts 100, 0, 90 and the
    // minimum is 90.
    Decimal minimo = p[0];
    for (int n = 1; n < 5; ++n)
        if (p[n] > Decimal() && p[n] < minimo)
            minimo = p[n];
    return minimo.rescaled(kPriceScale);
}

// The neto stored is the procedure's descuento as returned, not a sum of the other three;
// mayor_excl and topado are not carried over.
StoredDiscounts stored_discounts(const DiscountFigures& f) {
    return {f.promo.rescaled(kStoredDiscountScale), f.vol.rescaled(kStoredDiscountScale),
            f.cli.rescaled(kStoredDiscountScale), f.descuento.rescaled(kStoredDiscountScale)};
}

// The product is kept whole until the division, because rounding midway can move a cent. 3 units
// at 0.335 with 50 % off give 1.005 × 0.50 = 0.5025, stored as 0.50; rounding 1.005 to 1.01 first
// would end in 0.51.
Decimal line_amount(const Decimal& units, const Decimal& unit_price, const Decimal& discount) {
    return Decimal::multiply_divide(
        {units.rescaled(kQuantityScale), unit_price.rescaled(kPriceScale),
         (kHundred - discount).rescaled(kPercentScale)},
        kHundred, kMoneyScale);
}

LineAmounts line_amounts(const Decimal& units, const LinePrices& prices, const Decimal& discount) {
    return {line_amount(units, prices.unit, discount), line_amount(units, prices.imp, discount)};
}

Decimal clamp_discount(const std::optional<Decimal>& typed) {
    Decimal d = at_scale(typed, kPercentScale);
    if (d > kHundred)
        d = kHundred.rescaled(kPercentScale);
    if (d < Decimal())
        d = Decimal::from_units(0, kPercentScale);
    return d;
}

bool discount_in_range(const Decimal& discount, const Decimal& minimo, const Decimal& maximo) {
    return !(discount < minimo) && !(discount > maximo);
}

Decimal setting_percent(std::string_view text) {
    const std::optional<Decimal> value = Decimal::parse(text);
    return at_scale(value, kPercentScale);
}

// Works on whole counts of the fifth decimal, so the remainder is exact. For 7 units at factor 5,
// 700000 % 500000 leaves 200000; taking it off gives 500000, and one factor more makes 1000000,
// which is 10 units. The test f <= 0 must come first, as it keeps the remainder from dividing by
// zero.
Decimal AjustaFactorVenta(const Decimal& units, const Decimal& factor) {
    const Decimal u = units.rescaled(kQuantityScale);
    const std::int64_t f = factor.rescaled(kQuantityScale).units();
    if (f <= 0 || u.units() <= 0 || u.units() % f == 0)
        return u;
    // The multiple below, then one factor more.
    return Decimal::from_units(u.units() - u.units() % f, kQuantityScale) +
           Decimal::from_units(f, kQuantityScale);
}

// Must agree with AjustaFactorVenta: it answers true exactly for the units that function leaves
// unchanged.
bool is_factor_multiple(const Decimal& units, const Decimal& factor) {
    const std::int64_t u = units.rescaled(kQuantityScale).units();
    const std::int64_t f = factor.rescaled(kQuantityScale).units();
    return f <= 0 || u <= 0 || u % f == 0;
}

std::string shortest(const Decimal& value) {
    std::string s = value.to_string();
    // Zeros are trimmed only after a decimal point; without this test "10" would become "1".
    // "5.00000" shrinks to "5." and then to "5".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

// The overdue balance is tested first and does not depend on the setting, so it is the reason
// given when both rules fail. Any total_cobro other than zero lets an overdue balance pass this
// test. An available limit of exactly 0 is still accepted.
CreditVerdict credit_verdict(const CreditFigures& f, bool usar_limite_credito) {
    if (f.saldo_vencido > Decimal() && f.total_cobro.is_zero())
        return CreditVerdict::SaldoVencido;
    if (usar_limite_credito && f.limite_disponible < Decimal())
        return CreditVerdict::LimiteExcedido;
    return CreditVerdict::Ok;
}

std::string credit_message(CreditVerdict verdict, const CreditFigures& f) {
    switch (verdict) {
        case CreditVerdict::SaldoVencido:
            return std::string(kSaldoVencido) +
                   "\rSaldo Vencido: " + format_grouped(f.saldo_vencido) +
                   "\rTotal Cobro  : " + format_grouped(f.total_cobro);
        case CreditVerdict::LimiteExcedido:
            return std::string(kLimiteExcedido);
        case CreditVerdict::Ok:
            break;
    }
    return {};
}

Decimal component_units(const Decimal& per_kit, const Decimal& line_units) {
    return Decimal::multiply(per_kit.rescaled(kQuantityScale), line_units.rescaled(kQuantityScale),
                             kQuantityScale);
}

// The search does not stop at a priced list whose tax price equals its price, but goes on to a
// later one that shows a rate. With 100 and 116 in the list, a net of 116.00 gives 116 × 100 / 116
// = 100.00.
Decimal net_without_tax(const Decimal& line_net, const PriceLists& lists) {
    bool priced = false;
    for (const PriceList& l : lists) {
        if (!(l.precio > Decimal()))
            continue;
        priced = true;
        // A list whose tax price is not positive gives no usable rate.
        if (l.imp == l.precio || !(l.imp > Decimal()))
            continue;
        // net / (1 + r) with 1 + r = imp / precio.
        return Decimal::multiply_divide(
            {line_net.rescaled(kMoneyScale), l.precio.rescaled(kPriceScale)},
            l.imp.rescaled(kPriceScale), kMoneyScale);
    }
    // Reached when no list gave a rate: an article with a price is taken as untaxed and keeps its
    // whole net.
    return priced ? line_net.rescaled(kMoneyScale) : Decimal::from_units(0, kMoneyScale);
}

HeaderTotals header_totals(const Decimal& net_sum, const Decimal& imp_sum) {
    HeaderTotals t{net_sum.rescaled(kMoneyScale), (imp_sum - net_sum).rescaled(kMoneyScale)};
    if (t.total_impuestos < Decimal())
        t.total_impuestos = Decimal::from_units(0, kMoneyScale);
    return t;
}

// The tax is the unit's own tax share scaled to the discounted price. For a unit of 100, 116 with
// tax and 10 % off: descuento 10, neto 90, impuesto 90 × 16 / 100 = 14.40, con_impuesto 104.40.
// The zero test guards the division by the unit price.
Breakdown breakdown(const Decimal& unit, const Decimal& unit_imp, const Decimal& discount) {
    Breakdown b;
    b.unit = unit.rescaled(kPriceScale);
    b.descuento = Decimal::multiply_divide({discount, b.unit}, kHundred, kPriceScale);
    b.neto = b.unit - b.descuento;
    if (b.unit.is_zero())
        b.impuesto = Decimal::from_units(0, kPriceScale);
    else
        b.impuesto = Decimal::multiply_divide({b.neto, unit_imp - b.unit}, b.unit, kPriceScale);
    b.con_impuesto = b.neto + b.impuesto;
    return b;
}

BreakdownTexts breakdown_texts(const Breakdown& b) {
    // A zero discount is written out here because format_hash_00 would give ".00".
    return {format_hash_00(b.unit), b.descuento.is_zero() ? "0.00" : format_hash_00(b.descuento),
            format_hash_00(b.neto), format_hash_00(b.impuesto), format_hash_00(b.con_impuesto)};
}

std::string format_hash_00(const Decimal& value) {
    std::string s = value.format(2);
    // Only a lone zero before the point is dropped, and the sign stays: "0.50" becomes ".50",
    // "-0.50" becomes "-.50", and "10.50" is untouched.
    if (s.starts_with("0."))
        s.erase(0, 1);
    else if (s.starts_with("-0."))
        s.erase(1, 1);
    if (s == "-.00")
        s = ".00";
    return s;
}

std::string format_grouped(const Decimal& value) {
    return value.format(2, true);
}

}  // namespace velmor::client::sales
