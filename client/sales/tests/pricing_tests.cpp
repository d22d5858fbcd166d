// Pricing of order and quote lines as tables of cases: the worked examples of the line editors,
// the price breakdown and the discount procedure's outputs.
#include "client/sales/pricing.h"

#include <gtest/gtest.h>

namespace velmor::client::sales {
namespace {

Decimal d(std::string_view s) {
    return Decimal::parse_or_throw(s);
}

// Builds the five lists from literals. Arrays left out hold null pointers, which become "0" for
// prices and an empty string for names. The array is indexed from 0 while the functions under test
// number lists from 1, so list 3 is l[2].
PriceLists lists(std::array<const char*, 5> precio, std::array<const char*, 5> imp = {},
                 std::array<const char*, 5> imp2 = {},
                 std::array<const char*, 5> names = {"PRECIO_1", "PRECIO_2", "PRECIO_3", "PRECIO_4",
                                                     "PRECIO_5"}) {
    PriceLists l;
    for (int n = 0; n < 5; ++n) {
        l[n].name = names[n] ? names[n] : "";
        l[n].precio = price(precio[n] ? precio[n] : "0");
        l[n].imp = price(imp[n] ? imp[n] : "0");
        l[n].imp2 = price(imp2[n] ? imp2[n] : "0");
    }
    return l;
}

// The name must match exactly: "ruta" and "Ruta " with a trailing space both miss the list "Ruta"
// and fall back to list 1, as an unknown name does.
TEST(Pricing, PriceListByCustomerListName) {
    const PriceLists l = lists({"10", "20", "30", "40", "50"}, {}, {},
                               {"General", "Mayoreo", "Ruta", "Especial", "Otro"});
    struct Case {
        const char* nombre_precio;
        int list;
    } cases[] = {{"Ruta", 3}, {"", 1}, {"Nadie", 1}, {"ruta", 1}, {"Ruta ", 1}, {"Otro", 5}};
    for (const Case& c : cases)
        EXPECT_EQ(price_list_for(c.nombre_precio, l), c.list) << c.nombre_precio;
    // An empty customer list name looks for the list named "PRECIO_1".
    EXPECT_EQ(price_list_for(
                  "", lists({"1", "2", "3", "4", "5"}, {}, {}, {"A", "PRECIO_1", "C", "D", "E"})),
              2);
}

// The two flags act on different results. c_iva picks the unit price, 116 instead of 100, and
// sustituir picks the tax price, 108 instead of 116, so the four rows for list 1 cover each
// combination.
TEST(Pricing, NewLinePricesAndSubstituteTax) {
    const PriceLists l = lists({"100", "-1", "50", "0", "0"}, {"116", "-1", "58", "0", "0"},
                               {"108", "0", "0", "0", "0"});
    struct Case {
        int list;
        bool c_iva, sustituir;
        std::optional<std::pair<const char*, const char*>> prices;
    } cases[] = {
        {1, false, false, {{"100", "116"}}}, {1, true, false, {{"116", "116"}}},
        {1, false, true, {{"100", "108"}}},  {1, true, true, {{"116", "108"}}},
        {2, false, false, {{"0", "0"}}},  // -1: no price in the list, taken as 0
        {3, false, true, std::nullopt},   // no substitute-tax price: refused
    };
    for (const Case& c : cases) {
        const std::optional<LinePrices> p = new_line_prices(l, c.list, c.c_iva, c.sustituir);
        // Asserted, not just expected, because the body dereferences c.prices whenever p has a
        // value; a mismatch has to end the test first.
        ASSERT_EQ(p.has_value(), c.prices.has_value()) << c.list;
        if (p) {
            EXPECT_EQ(p->unit, d(c.prices->first)) << c.list;
            EXPECT_EQ(p->imp, d(c.prices->second)) << c.list;
            // The result carries the price scale in each accepted row, including list 2, where -1
            // was replaced by 0.
            EXPECT_EQ(p->unit.scale(), kPriceScale);
        }
    }
}

// Picking a list for a line differs from pricing a new one in two ways. A price of 0 or -1 yields
// Ninguno instead of zero prices, and a missing substitute price falls back to the list's tax
// price when c_iva is set: list 3 then gives 58 and 58.
TEST(Pricing, SelOfAListFollowsTheTable) {
    using Kind = SelectedPrices::Kind;
    const PriceLists l = lists({"100", "0", "50", "-1", "0"}, {"116", "0", "58", "-1", "0"},
                               {"108", "0", "0", "0", "0"});
    struct Case {
        int list;
        bool c_iva, sustituir;
        Kind kind;
        const char* unit;
        const char* imp;
    } cases[] = {
        {1, true, true, Kind::Precio, "116", "108"},
        {1, true, false, Kind::Precio, "116", "116"},
        {1, false, true, Kind::Precio, "100", "108"},
        {1, false, false, Kind::Precio, "100", "116"},
        {3, true, true, Kind::Precio, "58", "58"},  // no IMP2: the tax price of the list
        // Prices without tax, substitute tax, no IMP2: refused as a new line is.
        {3, false, true, Kind::SinPrecioImpuesto, "0", "0"},
        {2, false, false, Kind::Ninguno, "0", "0"},  // price 0: nothing happens
        {4, false, false, Kind::Ninguno, "0", "0"},  // price -1: nothing happens
    };
    for (const Case& c : cases) {
        const SelectedPrices s = selected_list_prices(l, c.list, c.c_iva, c.sustituir);
        EXPECT_EQ(s.kind, c.kind) << c.list << c.c_iva << c.sustituir;
        // Prices are compared for Kind::Precio alone; the zeros in the other rows are fillers.
        if (s.kind == Kind::Precio) {
            EXPECT_EQ(s.prices.unit, d(c.unit));
            EXPECT_EQ(s.prices.imp, d(c.imp));
        }
    }
}

// The minimum is the lowest positive price among the lists that count, but only if list 1 counts
// and has a price. With 100, 80, 0, 90 and 70 the result is 70; leaving out list 5 makes it 80,
// and leaving out list 1 makes it 0. Lists priced 0 are skipped, and most_precios switched off
// also gives 0.
TEST(Pricing, MinimumPrice) {
    PricingSettings all{.most_precios = true, .counts = {true, true, true, true, true}};
    struct Case {
        std::array<const char*, 5> precio;
        PricingSettings settings;
        const char* minimo;
    } cases[] = {
        {{"0", "80", "60", "90", "0"}, all, "0"},  // list 1 does not count: no minimum
        {{"100", "80", "0", "90", "70"}, all, "70"},
        {{"100", "80", "0", "90", "70"},
         {.most_precios = true, .counts = {true, true, true, true, false}},
         "80"},
        {{"100", "80", "0", "90", "70"},
         {.most_precios = true, .counts = {false, true, true, true, true}},
         "0"},
        {{"100", "80", "0", "90", "70"}, {.most_precios = false, .counts = all.counts}, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(minimum_price(lists(c.precio), c.settings), d(c.minimo)) << c.minimo;
    // With tax the lists' tax prices count.
    PricingSettings c_iva = all;
    // List 2 now competes with 92.8 instead of 80. Lists 3 to 5 have a tax price of 0 and are
    // skipped as before.
    c_iva.precio_c_iva = true;
    EXPECT_EQ(
        minimum_price(lists({"100", "80", "0", "0", "0"}, {"116", "92.8", "0", "0", "0"}), c_iva),
        d("92.8"));
}

// The worked examples of the discount procedure (compounded, capped, exclusive customer,
// exclusive promotion after a customer discount, volume tier), as the line stores them.
TEST(Pricing, StoredDiscountsAndLineAmounts) {
    // The figures start with the net, promotion, volume and customer percentages, while the
    // expected columns run net, customer, promotion, volume. In the first row the net is 100 × (1
    // − 0.90 × 0.95 × 0.98) = 16.21. In the exclusive promotion row the 3 is expected in the
    // customer column and the promotion column stays 0.
    struct Case {
        const char* name;
        DiscountFigures figures;
        const char* units;
        const char* unit_price;
        const char* neto;   // stored PCTJE_DSCTO
        const char* cli;    // stored PCTJE_DSCTO_CLI
        const char* promo;  // stored PCTJE_DSCTO_PROMO
        const char* vol;    // stored PCTJE_DSCTO_VOL
        const char* amount;
    } cases[] = {
        {"compounded 10/5/2 at 25 units",
         {d("16.21"), d("5"), d("2"), d("10"), d("0"), false},
         "25",
         "10",
         "16.21",
         "10",
         "5",
         "2",
         "209.48"},  // 25 × 10 × 0.8379 = 209.475
        {"capped at 15",
         {d("15"), d("0"), d("0"), d("15"), d("0"), true},
         "25",
         "10",
         "15",
         "15",
         "0",
         "0",
         "212.50"},
        {"exclusive customer 8",
         {d("8"), d("0"), d("0"), d("8"), d("8"), false},
         "3",
         "19.99",
         "8",
         "8",
         "0",
         "0",
         "55.17"},  // 3 × 19.99 × 0.92 = 55.1724
        {"exclusive promotion 3 after customer 5",
         {d("3"), d("0"), d("0"), d("3"), d("3"), false},
         "1",
         "100",
         "3",
         "3",
         "0",
         "0",
         "97.00"},
        {"volume 2.5 with an unrounded net",
         {d("12.345678"), d("0"), d("2.5"), d("10.1234"), d("0"), false},
         "2",
         "100",
         "12.35",
         "10.12",
         "0",
         "2.50",
         "175.30"},  // amounts follow the stored 12.35, not 12.345678
    };
    for (const Case& c : cases) {
        // Storing rounds each percentage to two decimals, so 10.1234 becomes 10.12 and 12.345678
        // becomes 12.35.
        const StoredDiscounts s = stored_discounts(c.figures);
        EXPECT_EQ(s.neto, d(c.neto)) << c.name;
        EXPECT_EQ(s.cli, d(c.cli)) << c.name;
        EXPECT_EQ(s.promo, d(c.promo)) << c.name;
        EXPECT_EQ(s.vol, d(c.vol)) << c.name;
        // Takes the stored net, not the raw figure. For the volume row, 200 × 0.8765 = 175.30,
        // whereas the unrounded 12.345678 would give 175.31 and the line would disagree with its
        // own stored discount.
        const Decimal amount = line_amount(quantity(c.units), price(c.unit_price), s.neto);
        EXPECT_EQ(amount.to_string(), c.amount) << c.name;
    }
}

// Rounding to cents happens on the final product. 3 × 0.333333 = 0.999999 gives 1.00; rounding the
// price to 0.33 beforehand would give 0.99. Negative units mirror positive ones, so -0.125 goes to
// -0.13 and not to -0.12.
TEST(Pricing, LineAmountsRoundHalfAwayFromZeroOnce) {
    struct Case {
        const char* units;
        const char* price;
        const char* discount;
        const char* amount;
    } cases[] = {
        {"1", "0.125", "0", "0.13"},
        {"-1", "0.125", "0", "-0.13"},
        {"3", "0.333333", "0", "1.00"},  // 0.999999
        {"0.00001", "999999.999999", "0", "10.00"},
        {"2", "116", "0", "232.00"},
        {"7", "1.005", "50", "3.52"},  // 3.5175
        {"10000", "12345.678901", "12.5", "108024690.38"},
        {"1", "100", "100", "0.00"},
        // Products far beyond 64 bits, amounts still within.
        {"99999999.99999", "999999.999999", "0", "99999999999890.00"},
        {"99999999.99999", "999999.999999", "33.333333", "66666666999926.67"},
        {"-4611686.01842", "1999999.999999", "0.5", "-9177255176651.21"},
        {"9.99999", "9223372036854.775807", "0", "92233628134827.39"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(line_amount(quantity(c.units), price(c.price), percent(c.discount)).to_string(),
                  c.amount)
            << c.units << " x " << c.price;
    // An amount beyond the money range is refused, not wrapped.
    EXPECT_THROW(line_amount(quantity("90000000000000"), price("1000000"), percent("0")),
                 text::DecimalError);
}

// A missing entry counts as 0, and entries outside 0 to 100 are pulled to the nearer bound. The
// configured range is a separate check that includes both its ends: with 0 and 10, a typed 10
// passes and 10.5 does not.
TEST(Pricing, DiscountTypedInTheGrid) {
    EXPECT_EQ(clamp_discount(std::nullopt), d("0"));
    EXPECT_EQ(clamp_discount(d("150")), d("100"));
    EXPECT_EQ(clamp_discount(d("-5")), d("0"));
    const Decimal min = setting_percent("0"), max = setting_percent("10");
    EXPECT_TRUE(discount_in_range(d("10"), min, max));
    EXPECT_TRUE(discount_in_range(d("0"), min, max));
    EXPECT_FALSE(discount_in_range(d("10.5"), min, max));
    // Defaults "0" and "0": only 0 is in range; a setting that is no number is 0.
    EXPECT_TRUE(discount_in_range(d("0"), setting_percent("0"), setting_percent("x")));
    EXPECT_FALSE(discount_in_range(d("0.01"), setting_percent("0"), setting_percent("x")));
}

TEST(Pricing, SaleFactorInFixedPoint) {
    struct Case {
        const char* units;
        const char* factor;
        const char* adjusted;
        bool multiple;
    } cases[] = {
        {"7", "5", "10", false},        {"8", "5", "10", false},     {"10", "5", "10", true},
        {"12", "5", "15", false},       {"7", "3", "9", false},      {"6", "3", "6", true},
        {"2.5", "0.5", "2.5", true},    {"0.3", "0.1", "0.3", true},  // no binary fraction error
        {"0.7", "0.25", "0.75", false}, {"-7", "5", "-7", true},     {"0", "5", "0", true},
        {"7", "0", "7", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AjustaFactorVenta(quantity(c.units), quantity(c.factor)), d(c.adjusted))
            << c.units << " @ " << c.factor;
        // The two functions have to agree: in the table, the units are a multiple exactly where
        // the adjustment leaves them as they were.
        EXPECT_EQ(is_factor_multiple(quantity(c.units), quantity(c.factor)), c.multiple)
            << c.units << " @ " << c.factor;
    }
    // Drops the padding zeros of the quantity scale, which would otherwise show up in the message
    // checked below.
    EXPECT_EQ(shortest(quantity("5")), "5");
    EXPECT_EQ(shortest(quantity("0.5")), "0.5");
    EXPECT_EQ(std::string(kFactorVentaPrefix) + shortest(quantity("3")),
              "Las unidades no corresponden a un múltiplo del factor de venta definido para el "
              "artículo.\rFactor de venta:3");
}

// An overdue balance blocks only while nothing is collected: a payment of 10 against 50 overdue is
// enough to pass. The credit limit blocks only when usar is set and the available credit is below
// zero, so exactly 0 still passes.
TEST(Pricing, CreditRule) {
    struct Case {
        const char* disponible;
        const char* vencido;
        const char* cobro;
        bool usar;
        CreditVerdict verdict;
    } cases[] = {
        {"100", "50", "0", false, CreditVerdict::SaldoVencido},  // whatever UsarLimiteCredito says
        {"100", "50", "10", true, CreditVerdict::Ok},
        {"-0.01", "0", "0", true, CreditVerdict::LimiteExcedido},
        {"-0.01", "0", "0", false, CreditVerdict::Ok},
        {"0", "0", "0", true, CreditVerdict::Ok},
    };
    for (const Case& c : cases)
        EXPECT_EQ(credit_verdict({money(c.disponible), money(c.vencido), money(c.cobro)}, c.usar),
                  c.verdict)
            << c.disponible << " " << c.vencido;
    // Amounts in the message have thousands separators and two decimals, and the lines are parted
    // by a bare carriage return, so the comparison depends on the exact spacing.
    EXPECT_EQ(
        credit_message(CreditVerdict::SaldoVencido, {money("0"), money("1234.5"), money("0")}),
        "No es posible continuar, saldo vencido.\rSaldo Vencido: 1,234.50\r"
        "Total Cobro  : 0.00");
    // Default figures suffice here, since this message quotes no amounts.
    EXPECT_EQ(credit_message(CreditVerdict::LimiteExcedido, {}),
              "No es posible continuar, límite de crédito excedido.");
}

// The kit's units times the units per kit, with no rounding to whole pieces: half a kit of 3 needs
// 1.5.
TEST(Pricing, KitComponentUnitsKeepTheirFractions) {
    EXPECT_EQ(component_units(quantity("2"), quantity("3")), d("6"));
    EXPECT_EQ(component_units(quantity("0.5"), quantity("3")), d("1.5"));
    EXPECT_EQ(component_units(quantity("1.25"), quantity("0.4")), d("0.5"));
}

TEST(Pricing, HeaderNetAmountWithTaxInclusivePrices) {
    // 2 units at 116.00, PRECIO_1 100 and PRECIO_1_IMP 116: net 200.00, taxes 32.00.
    const PriceLists l = lists({"100", "0", "0", "0", "0"}, {"116", "0", "0", "0", "0"});
    const Decimal line_net = line_amount(quantity("2"), price("116"), percent("0"));
    // The tax is taken out with the ratio of a list's two prices: 232 × 100 / 116 = 200.
    const Decimal net = net_without_tax(line_net, l);
    EXPECT_EQ(net, d("200"));
    // Taxes are the difference between the line total and the net, 232 − 200 = 32, so the two
    // header amounts add up to the lines.
    const HeaderTotals t = header_totals(net, line_net);
    EXPECT_EQ(t.importe_neto.to_string(), "200.00");
    EXPECT_EQ(t.total_impuestos.to_string(), "32.00");
    // The first list with a price and a rate; a list without a price gives none.
    EXPECT_EQ(net_without_tax(money("232"),
                              lists({"0", "100", "0", "0", "0"}, {"0", "116", "0", "0", "0"})),
              d("200"));
    // With no priced list there is no rate to divide by, and the net is 0, not the full 232. An
    // article whose two prices are equal is different: its ratio is 1 and the amount stays 232.
    EXPECT_EQ(net_without_tax(money("232"), lists({"0", "0", "0", "0", "0"})), d("0"));
    EXPECT_EQ(net_without_tax(money("232"),
                              lists({"100", "0", "0", "0", "0"}, {"100", "0", "0", "0", "0"})),
              d("232"));
    // Taxes never negative.
    EXPECT_EQ(header_totals(money("10"), money("9")).total_impuestos, d("0"));
}

// In the small-price row, list 1 alone would give 0.386666 / 0.333333, about 1.159999, because its
// tax price was already rounded. List 2 gives 38.666628 / 33.3333 = 1.16 exactly, which is why the
// highest price is used.
TEST(Pricing, TaxPriceOfATypedUnitPrice) {
    struct Case {
        PriceLists lists;
        bool sustituir;
        const char* factor;
        const char* unit;
        const char* taxed;
    } cases[] = {
        // 16 % and, substituted, 8 %; the unit price typed is taxed at the same rate.
        {lists({"100", "96", "0", "0", "0"}, {"116", "111.36", "0", "0", "0"},
               {"108", "103.68", "0", "0", "0"}),
         false, "1.16", "80", "92.8"},
        {lists({"100", "96", "0", "0", "0"}, {"116", "111.36", "0", "0", "0"},
               {"108", "103.68", "0", "0", "0"}),
         true, "1.08", "80", "86.4"},
        // Rounded once to 6 decimals, half away from zero.
        {lists({"8", "0", "0", "0", "0"}, {"9", "0", "0", "0", "0"}), false, "1.125", "0.000004",
         "0.000005"},
        // The highest list price gives the rate: a tax price rounded to 6 decimals on a small
        // price would not.
        {lists({"0.333333", "33.3333", "0", "0", "0"}, {"0.386666", "38.666628", "0", "0", "0"}),
         false, "1.16", "10", "11.6"},
        // No substitute-tax price: the tax price; untaxed and unpriced articles: 1.
        {lists({"100", "0", "0", "0", "0"}, {"124", "0", "0", "0", "0"}), true, "1.24", "50", "62"},
        {lists({"100", "0", "0", "0", "0"}, {"100", "0", "0", "0", "0"}), false, "1", "50", "50"},
        {lists({"0", "-1", "0", "0", "0"}, {"0", "-1", "0", "0", "0"}), false, "1", "50", "50"},
    };
    for (const Case& c : cases) {
        // The factor depends only on the lists and the flag, not on the typed price, so it is
        // checked before it is applied: 80 × 1.16 = 92.8, or 80 × 1.08 = 86.4 with the substitute
        // tax.
        const Decimal factor = tax_factor(c.lists, c.sustituir);
        EXPECT_EQ(factor, d(c.factor)) << c.unit;
        EXPECT_EQ(taxed_price(price(c.unit), factor), d(c.taxed)) << c.unit;
    }
}

// The discount comes off first and the tax rate implied by the two prices applies to what is left:
// 100 less 10 is 90, 16 % of that is 14.40, and the total is 104.40. When both prices are equal
// the implied tax is 0. A unit price of 0 has no ratio, and all its amounts come out as zero.
TEST(Pricing, UnitPriceBreakdown) {
    struct Case {
        const char* unit;
        const char* imp;
        const char* discount;
        BreakdownTexts texts;
    } cases[] = {
        {"100", "116", "10", {"100.00", "10.00", "90.00", "14.40", "104.40"}},
        {"116", "116", "0", {"116.00", "0.00", "116.00", ".00", "116.00"}},  // tax held in price
        {"0.5", "0.58", "0", {".50", "0.00", ".50", ".08", ".58"}},
        {"0", "0", "10", {".00", "0.00", ".00", ".00", ".00"}},  // no division by zero
        // Products of the breakdown beyond 64 bits.
        {"10000", "11600", "10", {"10000.00", "1000.00", "9000.00", "1440.00", "10440.00"}},
        {"1000000.5",
         "1160000.58",
         "12.5",
         {"1000000.50", "125000.06", "875000.44", "140000.07", "1015000.51"}},
    };
    for (const Case& c : cases) {
        // The texts are compared as strings because their format matters: amounts below 1 have no
        // leading zero, as in .50 or .00, except the discount, which shows 0.00. In the last row
        // 12.5 % of 1000000.50 is 125000.0625, shown as 125000.06, and the net 875000.4375 is
        // shown as 875000.44.
        const BreakdownTexts t =
            breakdown_texts(breakdown(price(c.unit), price(c.imp), percent(c.discount)));
        EXPECT_EQ(t.unit, c.texts.unit) << c.unit;
        EXPECT_EQ(t.descuento, c.texts.descuento) << c.unit;
        EXPECT_EQ(t.neto, c.texts.neto) << c.unit;
        EXPECT_EQ(t.impuesto, c.texts.impuesto) << c.unit;
        EXPECT_EQ(t.con_impuesto, c.texts.con_impuesto) << c.unit;
    }
}

}  // namespace
}  // namespace velmor::client::sales
