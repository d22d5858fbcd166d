/*
 * Fills a company database with made-up catalogues, articles, customers, charges and payments, all
 * within one transaction. Rows are written after the rows they refer to: the ids of earlier ones
 * are kept in vectors and picked by row number modulo the vector's size. Nothing is random; names,
 * prices, dates and discounts follow from the row number, the requested sizes and the chosen day.
 * Ids are counted in memory, so the generator has to be moved past them once the last one is taken
 * and before the commit.
 */
#include "sql/demo_data.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/text/decimal.h"

namespace velmor::erp {
namespace {

using text::Date;
using text::Decimal;

// A prepared INSERT run once per row; row(...) binds its arguments in parameter order.
class Inserter {
  public:
    Inserter(db::Transaction& tr, std::string_view sql) : st_(tr, sql) {}

    // The caller must pass as many arguments as the statement has question marks, in the same
    // order.
    template <class... Args>
    void row(const Args&... args) {
        // The comma fold below runs from left to right, so the arguments go to parameters 0, 1, 2
        // and so on.
        unsigned i = 0;
        (bind(i++, args), ...);
        st_.execute();
        ++rows_;
    }
    std::int64_t rows() const { return rows_; }

  private:
    void bind(unsigned i, std::nullopt_t) { st_.set_null(i); }
    void bind(unsigned i, std::int32_t v) { st_.set(i, v); }
    void bind(unsigned i, std::int64_t v) { st_.set(i, v); }
    // Without this overload a literal would convert equally well to std::string and to
    // std::string_view, and the call would be ambiguous.
    void bind(unsigned i, const char* v) { st_.set(i, std::string_view(v)); }
    void bind(unsigned i, const std::string& v) { st_.set(i, std::string_view(v)); }
    void bind(unsigned i, std::string_view v) { st_.set(i, v); }
    void bind(unsigned i, const Decimal& v) { st_.set(i, v); }
    void bind(unsigned i, const Date& v) { st_.set(i, v); }
    // A filled optional goes on to the overload for its value type and an empty one becomes NULL,
    // so callers can pass optional columns as they are.
    template <class T>
    void bind(unsigned i, const std::optional<T>& v) {
        v ? bind(i, *v) : bind(i, std::nullopt);
    }

    db::Statement st_;
    std::int64_t rows_ = 0;
};

// Ids handed out in sequence after the generator's current value and after the ids the company
// keeps fixed (the default currency); advance() moves the generator past them so that
// GEN_DOCTO_ID never returns one of them.
class Ids {
  public:
    // step(0) reads the generator without moving it. With the generator at 500 and a lower
    // currency id, the first id is 501. step() uses tr_, so tr_ must stay declared before next_,
    // as members are initialised in the order of their declaration.
    explicit Ids(db::Transaction& tr)
        : tr_(tr), next_(std::max<std::int64_t>(step(0), kDefaultCurrencyId) + 1) {}
    // This counts in memory and leaves the generator alone, which saves a query per id. The
    // narrowing to 32 bits matches the type the id vectors hold.
    std::int32_t next() { return static_cast<std::int32_t>(next_++); }
    // Call this after the last next(); ids taken later would not be covered.
    void advance() {
        const std::int64_t current = step(0);
        // The last id handed out is next_ - 1. With the generator at 500 and ids 501 to 520 taken,
        // next_ is 521 and the step is 20, which leaves the generator at 520. If the generator is
        // already that far, nothing happens, so it is not moved back.
        if (next_ - 1 > current) {
            step(next_ - 1 - current);
        }
    }

  private:
    // GEN_ID adds the step to the generator and returns the new value, so a step of 0 is a plain
    // read.
    std::int64_t step(std::int64_t by) {
        db::Statement st(tr_, "SELECT GEN_ID(ID_DOCTOS, CAST(? AS BIGINT)) FROM RDB$DATABASE");
        st.set(0, by);
        st.open();
        st.fetch();
        return st.get_int64(0u).value();
    }

    db::Transaction& tr_;
    std::int64_t next_;
};

// Pads with zeros to at least the given number of digits: ("ART", 1, 6) gives "ART000001". A
// longer number is kept whole, so ("A", 12, 1) gives "A12".
std::string numbered(std::string_view prefix, int n, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d", digits, n);
    return std::string(prefix) + buf;
}

// The amount is in cents: 850 becomes 8.50.
Decimal money(std::int64_t cents) {
    return Decimal::from_units(cents, 2);
}
Decimal percent(std::int64_t units) {
    return Decimal::from_units(units, 0);
}

// Passing a date makes the data repeatable from one day to the next. Without one, the day is taken
// from the system clock, which counts in UTC and not in local time.
Date today_or(const std::optional<Date>& given) {
    if (given) {
        return *given;
    }
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    return text::civil_from_days(days.time_since_epoch().count());
}

// Going through a day count takes care of month ends and leap years; a negative number of days
// goes back.
Date add_days(const Date& d, std::int64_t days) {
    return text::civil_from_days(text::days_from_civil(d) + days);
}

// The position matters: cities refer to their state by index, and the first state is marked as the
// default one.
constexpr std::array kStates = {"Sinaloa", "Sonora", "Jalisco", "Nuevo León"};
struct City {
    const char* name;
    std::size_t state;  // index into kStates
};
// The first city is the default one and also the city of every warehouse. The array's size is
// fixed, so a new city needs the 16 changed too; an unfilled entry would have a null name.
constexpr std::array<City, 16> kCities = {{{"Culiacán", 0},
                                           {"Mazatlán", 0},
                                           {"Los Mochis", 0},
                                           {"Guasave", 0},
                                           {"Navolato", 0},
                                           {"Hermosillo", 1},
                                           {"Guaymas", 1},
                                           {"Ciudad Obregón", 1},
                                           {"Puerto Peñasco", 1},
                                           {"Guadalajara", 2},
                                           {"Zapopan", 2},
                                           {"Tlaquepaque", 2},
                                           {"Monterrey", 3},
                                           {"San Nicolás", 3},
                                           {"Apodaca", 3},
                                           {"Escobedo", 3}}};
// Combined with the five presentations these give 60 different descriptions; after that, only the
// number at the end of an article's name tells articles apart.
constexpr std::array kProducts = {"Café molido",    "Azúcar estándar", "Aceite vegetal",
                                  "Arroz súper",    "Frijol peruano",  "Harina de trigo",
                                  "Galletas María", "Jabón de baño",   "Detergente",
                                  "Atún en agua",   "Chile jalapeño",  "Piña en almíbar"};
constexpr std::array kPresentations = {"250 g", "500 g", "1 kg", "caja 12 pzas", "1 l"};
constexpr std::array kGivenNames = {"María", "José", "Guadalupe", "Juan", "Begoña",
                                    "Luis",  "Rosa", "Jesús",     "Ana",  "Martín"};
constexpr std::array kSurnames = {"García", "Hernández", "López",   "Martínez", "Muñoz",
                                  "Pérez",  "Sánchez",   "Ramírez", "Núñez",    "Torres"};
constexpr std::array kShops = {"Abarrotes", "Tienda", "Mini súper", "Depósito", "Cremería"};
constexpr std::array kStreets = {"Av. Obregón",  "Calle Hidalgo",    "Blvd. Zapata",
                                 "Calle Juárez", "Av. Constitución", "Calle Niños Héroes"};

// The given name changes with every customer and the surname after every ten, which gives 100
// pairs before they repeat. For n = 12 the result is "Guadalupe Hernández".
std::string customer_owner(std::size_t n) {
    return std::string(kGivenNames[n % kGivenNames.size()]) + " " +
           kSurnames[(n / kGivenNames.size()) % kSurnames.size()];
}
// For n = 12 this gives "Mini súper Guadalupe Hernández 00013". The number makes each name unique.
// The standings are worked out from these names, so the same function has to supply the name that
// is stored.
std::string customer_name(std::size_t n) {
    return std::string(kShops[n % kShops.size()]) + " " + customer_owner(n) +
           numbered(" ", static_cast<int>(n) + 1, 5);
}
// Monday 1 to Saturday 6.
std::int32_t visit_day(std::size_t n) {
    // Customers 0 to 5 get days 1 to 6, and customer 6 starts again at day 1.
    return static_cast<std::int32_t>(1 + n % 6);
}

// What a customer lets the agent do on a visit.
enum class Standing {
    Good,       // open charges not yet due, or paid
    Overdue,    // a charge overdue beyond the grace days: no order without a collection
    Suspended,  // sales or credit suspended: no order
    OverLimit,  // open charges not yet due above the credit limit
};

// The standing of the customer at a place of its visit day's list in the customers window (by
// name): three in good standing, then one overdue, one suspended and one over its limit among
// good ones; further down one overdue in every sixteen.
Standing standing_at(std::size_t place) {
    switch (place) {
        case 3:
            return Standing::Overdue;
        case 5:
            return Standing::Suspended;
        case 7:
            return Standing::OverLimit;
        default:
            // Past the first eight places, 14, 30 and 46 are overdue: (14 - 8) % 16 is 6. The test
            // for place > 7 comes first because place is unsigned and the subtraction would wrap
            // below 8.
            return place > 7 && (place - 8) % 16 == 6 ? Standing::Overdue : Standing::Good;
    }
}

// The standing of each customer: its place among the customers of its visit day, in the order
// of the names' Windows-1252 bytes (the databases compare them so).
std::vector<Standing> standings(int customers) {
    // A negative number of customers is treated as none, which gives an empty result.
    const auto count = static_cast<std::size_t>(std::max(0, customers));
    std::vector<std::string> keys(count);
    std::vector<std::size_t> order(count);
    for (std::size_t n = 0; n < count; ++n) {
        // The names are converted once here, since the sort compares them many times.
        keys[n] = text::utf8_to_cp1252(customer_name(n));
        order[n] = n;
    }
    // This sorts positions, not names, so that each result can be put back at its customer's own
    // index. string_view compares bytes as unsigned, so accented letters come after the plain
    // ones. The names are unique, so no two customers tie.
    std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
        return std::pair(visit_day(a), std::string_view(keys[a])) <
               std::pair(visit_day(b), std::string_view(keys[b]));
    });
    std::vector<Standing> out(count);
    std::size_t place = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // The place goes back to 0 at the first customer of each day. The test for k > 0 also
        // keeps order[k - 1] within the vector.
        place = k > 0 && visit_day(order[k]) == visit_day(order[k - 1]) ? place + 1 : 0;
        out[order[k]] = standing_at(place);
    }
    return out;
}

}  // namespace

// Cities, warehouses, agents and lines are raised to at least one, because the code takes the
// first of them or a remainder by their number. Articles, customers and charges per customer may
// be zero; their loops then do not run.
void fill_demo_data(db::Attachment& attachment, const DemoSize& size) {
    db::Transaction tr(attachment);
    // Made before any row is written, since every id but the currency's comes from here.
    Ids ids(tr);
    const Date today = today_or(size.today);

    // Geography, currency, branch.
    const std::int32_t pais = ids.next();
    Inserter(tr,
             "INSERT INTO PAISES (PAIS_ID, NOMBRE, NOMBRE_ABREV, ES_PREDET) "
             "VALUES (?, ?, ?, 'S')")
        .row(pais, "México", "MEX");
    std::vector<std::int32_t> estados;
    {
        Inserter ins(tr,
                     "INSERT INTO ESTADOS (PAIS_ID, ESTADO_ID, NOMBRE, ES_PREDET) "
                     "VALUES (?, ?, ?, ?)");
        for (std::size_t i = 0; i < kStates.size(); ++i) {
            estados.push_back(ids.next());
            ins.row(pais, estados.back(), kStates[i], i == 0 ? "S" : "N");
        }
    }
    std::vector<std::int32_t> ciudades;
    // Runs parallel to ciudades, so one index gives a customer's address both a city and the state
    // that city belongs to.
    std::vector<std::int32_t> ciudad_estado;  // state of each city
    {
        Inserter ins(tr,
                     "INSERT INTO CIUDADES (CIUDAD_ID, NOMBRE, ESTADO_ID, ES_PREDET) "
                     "VALUES (?, ?, ?, ?)");
        for (int i = 0; i < std::max(1, size.cities); ++i) {
            const auto n = static_cast<std::size_t>(i);
            const City& city = kCities[n % kCities.size()];
            std::string name = city.name;
            // When more cities are asked for than the table has, the names start over with a
            // number: the 17th is "Culiacán 2", in the same state as the first.
            if (n >= kCities.size()) {
                name += " " + std::to_string(n / kCities.size() + 1);
            }
            ciudades.push_back(ids.next());
            ciudad_estado.push_back(estados[city.state]);
            ins.row(ciudades.back(), name, ciudad_estado.back(), i == 0 ? "S" : "N");
        }
    }
    // The currency keeps its fixed id instead of taking the next one. Ids starts above that value,
    // so the two cannot clash.
    const std::int32_t moneda = kDefaultCurrencyId;
    Inserter(tr,
             "INSERT INTO MONEDAS (MONEDA_ID, NOMBRE, SIMBOLO, CLAVE_FISCAL, "
             "ES_MONEDA_LOCAL, ES_PREDET) VALUES (?, 'Pesos', '$', 'MXN', 'S', 'S')")
        .row(moneda);
    Inserter(tr, "INSERT INTO SUCURSALES (SUCURSAL_ID, NOMBRE) VALUES (?, 'Matriz')")
        .row(ids.next());
    Inserter(tr,
             "INSERT INTO LUGARES_EXPEDICION (LUGAR_EXPEDICION_ID, NOMBRE, CODIGO_POSTAL, "
             "ES_PPAL) VALUES (?, 'Matriz', '80000', 'S')")
        .row(ids.next());

    // Small catalogues: the first row of each is the company default.
    auto catalogue = [&](std::string_view sql, std::initializer_list<const char*> names) {
        // Any statement passed in must take the id, the name and the default flag in that order.
        Inserter ins(tr, sql);
        std::vector<std::int32_t> out;
        for (const char* name : names) {
            out.push_back(ids.next());
            ins.row(out.back(), name, out.size() == 1 ? "S" : "N");
        }
        // The ids come back in the order of the names, so index 0 is the default entry.
        return out;
    };
    const auto condiciones =
        catalogue("INSERT INTO CONDICIONES_PAGO (COND_PAGO_ID, NOMBRE, ES_PREDET) VALUES (?, ?, ?)",
                  {"Contado", "Crédito 15 días", "Crédito 30 días"});
    const auto tipos = catalogue(
        "INSERT INTO TIPOS_CLIENTES (TIPO_CLIENTE_ID, NOMBRE, ES_PREDET) VALUES (?, ?, ?)",
        {"Detallista", "Mayorista"});
    const auto zonas = catalogue(
        "INSERT INTO ZONAS_CLIENTES (ZONA_CLIENTE_ID, NOMBRE, ES_PREDET) VALUES (?, ?, ?)",
        {"Centro", "Norte", "Sur"});
    const auto vias =
        catalogue("INSERT INTO VIAS_EMBARQUE (VIA_EMBARQUE_ID, NOMBRE, ES_PREDET) VALUES (?, ?, ?)",
                  {"Reparto propio", "Paquetería"});
    std::array<std::int32_t, 3> impuestos{};  // IVA 16, IVA 8, IEPS 8
    {
        Inserter ins(tr,
                     "INSERT INTO IMPUESTOS (IMPUESTO_ID, NOMBRE, PCTJE_IMPUESTO, ES_PREDET) "
                     "VALUES (?, ?, ?, ?)");
        // The order is relied on further down: articles are given the first and the third tax by
        // index, and the settings name the first and the second.
        const std::array<std::pair<const char*, int>, 3> rows = {
            {{"IVA 16%", 16}, {"IVA 8% frontera", 8}, {"IEPS 8%", 8}}};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            impuestos[i] = ids.next();
            ins.row(impuestos[i], rows[i].first, percent(rows[i].second), i == 0 ? "S" : "N");
        }
    }

    // Warehouses with their secondary keys.
    std::vector<std::int32_t> almacenes;
    {
        Inserter ins(tr,
                     "INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE, NOMBRE_ABREV, ES_PPAL, "
                     "ES_PREDET, CALLE, NOMBRE_CALLE, NUM_EXTERIOR, COLONIA, CIUDAD_ID, "
                     "CODIGO_POSTAL, TELEFONO1, CIUDAD, ESTADO, PAIS) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'Centro', ?, '80000', ?, ?, ?, "
                     "'México')");
        Inserter clave(tr,
                       "INSERT INTO CLAVES_CAT_SEC (CLAVE_CAT_SEC_ID, NOMBRE_TABLA, ELEM_ID, "
                       "CLAVE) VALUES (?, 'ALMACENES', ?, ?)");
        // For i = 1 the names are "Almacén ruta 01" and "ALM02", the street number is 125 and the
        // secondary key is "A02". Only the first warehouse is both principal and default.
        for (int i = 0; i < std::max(1, size.warehouses); ++i) {
            almacenes.push_back(ids.next());
            const std::string number = std::to_string(100 + i * 25);
            const char* flag = i == 0 ? "S" : "N";
            ins.row(almacenes.back(),
                    i == 0 ? std::string("Almacén general") : numbered("Almacén ruta ", i, 2),
                    numbered("ALM", i + 1, 2), flag, flag, "Av. Obregón " + number, "Av. Obregón",
                    number, ciudades.front(), "667 712 00" + std::to_string(i), kCities[0].name,
                    kStates[kCities[0].state]);
            // The key table is shared between catalogues: the table name in the statement and the
            // warehouse id together say what the key belongs to.
            clave.row(ids.next(), almacenes.back(), numbered("A", i + 1, 2));
        }
    }

    // Sellers, collectors, receivables concepts, agents.
    const int agents = std::max(1, size.agents);
    // Seller, collector, collection concept and agent are tied by position: index i in each of
    // these vectors belongs to agent i. Customers use the same index later, so a payment carries
    // the concept of its own collector's route.
    std::vector<std::int32_t> vendedores;
    std::vector<std::int32_t> cobradores;
    {
        Inserter vend(tr,
                      "INSERT INTO VENDEDORES (VENDEDOR_ID, NOMBRE, VENDEDOR_SUPER_ID) "
                      "VALUES (?, ?, ?)");
        Inserter cob(tr, "INSERT INTO COBRADORES (COBRADOR_ID, NOMBRE) VALUES (?, ?)");
        for (int i = 0; i < agents; ++i) {
            // The surname moves on by three each time. Three and ten share no factor, so all ten
            // surnames come up before the names repeat with the eleventh agent. For i = 1 the name
            // is "José Martínez".
            const std::string name = std::string(kGivenNames[i % kGivenNames.size()]) + " " +
                                     kSurnames[(i * 3) % kSurnames.size()];
            vendedores.push_back(ids.next());
            // The first seller has no supervisor and is the supervisor of all the others.
            vend.row(vendedores.back(), "Vendedor " + name,
                     i == 0 ? std::optional<std::int32_t>() : vendedores.front());
            cobradores.push_back(ids.next());
            cob.row(cobradores.back(), "Cobrador " + name);
        }
    }
    std::int32_t concepto_factura = 0;
    std::vector<std::int32_t> conceptos_cobro;
    {
        Inserter ins(tr,
                     "INSERT INTO CONCEPTOS_CC (CONCEPTO_CC_ID, NOMBRE, NOMBRE_ABREV, "
                     "NATURALEZA, ID_INTERNO, FOLIO_AUTOM, APLICAR_IMPUESTO) "
                     "VALUES (?, ?, ?, ?, ?, ?, 'N')");
        concepto_factura = ids.next();
        ins.row(concepto_factura, "Venta", "VTA", "C", "F", "S");
        // Each agent has a collection concept of its own, with nature "R" against the "C" of the
        // sale concept above.
        for (int i = 0; i < agents; ++i) {
            conceptos_cobro.push_back(ids.next());
            ins.row(conceptos_cobro.back(), numbered("Cobro ruta ", i + 1, 2),
                    numbered("CR", i + 1, 2), "R", std::nullopt, "N");
        }
    }
    {
        Inserter ins(tr,
                     "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE, NOMBRE, "
                     "USUARIO_DANTREXA, AUT_PEDIDOS, SERIE_PEDIDOS, SERIE_COBROS, AUT_COBROS, "
                     "VENDEDOR_ID, COBRADOR_ID, ALMACEN_ID, CONCEPTO_CC_ID, AGENTE_SUPER_ID, "
                     "TODOS_VENDEDORES, VENDEDOR_EN_PEDIDO, SINCRONIZAR_ALMACENES) "
                     "VALUES (?, ?, ?, ?, ?, 'S', ?, ?, 'S', ?, ?, ?, ?, ?, ?, 'C', ?)");
        // Set after the first agent is written, so that agent has no supervisor and the rest point
        // to it.
        std::int32_t supervisor = 0;
        for (int i = 0; i < agents; ++i) {
            const auto n = static_cast<std::size_t>(i);
            const std::int32_t id = ids.next();
            const char letter = static_cast<char>('A' + i % 26);
            // The first 26 agents get the letters A to Z and the next round adds a number: i = 26
            // gives "A1" and i = 52 gives "A2". Collections use the same series with a "C" in
            // front.
            const std::string series =
                i < 26 ? std::string(1, letter) : std::string(1, letter) + std::to_string(i / 26);
            // The first agent has the fixed key and serial number, so a caller can count on them
            // whatever the sizes. The others are numbered, as "A2" with "DEMO-0002". It is also
            // the only one with the two "S" flags that end the row. With fewer warehouses than
            // agents, agents share them in turn.
            ins.row(id, i == 0 ? std::string(kDemoAgentKey) : numbered("A", i + 1, 1),
                    i == 0 ? std::string(kDemoSerial) : numbered("DEMO-", i + 1, 4),
                    i == 0 ? std::string("Agente demo")
                           : std::string("Agente ") + kGivenNames[n % kGivenNames.size()],
                    numbered("RUTA", i + 1, 1), series, "C" + series, vendedores[n], cobradores[n],
                    almacenes[n % almacenes.size()], conceptos_cobro[n],
                    i == 0 ? std::optional<std::int32_t>() : supervisor, i == 0 ? "S" : "N",
                    i == 0 ? "S" : "N");
            if (i == 0) {
                supervisor = id;
            }
        }
    }

    // Collection methods, bank accounts.
    const std::int32_t concepto_ba = ids.next();
    Inserter(tr, "INSERT INTO CONCEPTOS_BA (CONCEPTO_BA_ID, NOMBRE) VALUES (?, 'Depósito')")
        .row(concepto_ba);
    {
        Inserter ins(tr,
                     "INSERT INTO FORMAS_COBRO_CC (FORMA_COBRO_CC_ID, NOMBRE, MONEDA_ID, "
                     "MANEJO_REFER, REFER_OBLIGATORIA, CONCEPTO_BA_ID) "
                     "VALUES (?, ?, ?, ?, ?, ?)");
        // The two flags say whether a reference is handled and whether it is obligatory. Cash
        // takes none, a cheque must have one and a transfer may have one.
        ins.row(ids.next(), "Efectivo", moneda, "N", "N", concepto_ba);
        ins.row(ids.next(), "Cheque", moneda, "S", "S", concepto_ba);
        ins.row(ids.next(), "Transferencia", moneda, "S", "N", concepto_ba);
    }
    {
        Inserter ins(tr,
                     "INSERT INTO CUENTAS_BANCARIAS (CUENTA_BAN_ID, NOMBRE, NUM_CUENTA, "
                     "BANCO, MONEDA_ID) VALUES (?, ?, ?, ?, ?)");
        ins.row(ids.next(), "Banorte cheques", "0123456789", "Banorte", moneda);
        ins.row(ids.next(), "BBVA concentradora", "9876543210", "BBVA", moneda);
    }

    // Article lines and groups, price lists.
    std::vector<std::int32_t> lineas;
    std::vector<std::int32_t> grupos;
    {
        Inserter grupo(tr, "INSERT INTO GRUPOS_LINEAS (GRUPO_LINEA_ID, NOMBRE) VALUES (?, ?)");
        Inserter linea(tr,
                       "INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE, "
                       "GRUPO_LINEA_ID) VALUES (?, ?, ?)");
        std::int32_t grupo_id = 0;
        for (int i = 0; i < std::max(1, size.lines); ++i) {
            if (i % 4 == 0) {
                grupo_id = ids.next();
                grupo.row(grupo_id, numbered("Grupo ", i / 4 + 1, 2));
                grupos.push_back(grupo_id);
            }
            lineas.push_back(ids.next());
            linea.row(lineas.back(), numbered("Línea ", i + 1, 2), grupo_id);
        }
    }
    constexpr std::array kListas = {"Precio de lista", "Mayoreo", "Medio mayoreo", "Distribuidor",
                                    "Especial"};
    std::vector<std::int32_t> listas;
    {
        Inserter ins(tr,
                     "INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE, POSICION, "
                     "ES_PREDET) VALUES (?, ?, ?, ?)");
        // The order gives each list its position from 1 to 5, and the price falls with it further
        // down.
        for (std::size_t i = 0; i < kListas.size(); ++i) {
            listas.push_back(ids.next());
            ins.row(listas.back(), kListas[i], static_cast<std::int32_t>(i + 1),
                    i == 0 ? "S" : "N");
        }
    }

    // Articles: keys, prices, taxes, stock, kits, promotions, volume levels, maximum discount.
    std::vector<std::int32_t> articulos;
    {
        Inserter art(tr,
                     "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, ES_JUEGO, "
                     "ESTATUS, LINEA_ARTICULO_ID, UNIDAD_VENTA, UNIDAD_COMPRA, "
                     "CONTENIDO_UNIDAD_COMPRA, APLICAR_FACTOR_VENTA, FACTOR_VENTA, "
                     "NOTAS_VENTAS) VALUES (?, ?, ?, ?, ?, ?, 'PZA', 'CAJA', ?, ?, ?, ?)");
        Inserter clave(tr,
                       "INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, "
                       "ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (?, ?, ?, ?)");
        Inserter precio(tr,
                        "INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, "
                        "PRECIO_EMPRESA_ID, PRECIO, MONEDA_ID) VALUES (?, ?, ?, ?, ?)");
        Inserter impuesto(tr,
                          "INSERT INTO IMPUESTOS_ARTICULOS (IMPUESTO_ART_ID, ARTICULO_ID, "
                          "IMPUESTO_ID) VALUES (?, ?, ?)");
        Inserter existencia(tr,
                            "INSERT INTO EXISTENCIAS_ARTICULOS (ARTICULO_ID, ALMACEN_ID, "
                            "EXISTENCIA, VALOR_TOTAL) VALUES (?, ?, ?, ?)");
        Inserter comprom(tr,
                         "INSERT INTO COMPROM_ARTICULOS (ARTICULO_ID, ALMACEN_ID, "
                         "UNIDADES_COMPROM) VALUES (?, ?, ?)");
        Inserter juego(tr,
                       "INSERT INTO JUEGOS_DET (JUEGO_DET_ID, ARTICULO_ID, COMPONENTE_ID, "
                       "UNIDADES, ES_REEMPLAZABLE, PERMITIR_MODIF_UNID) "
                       "VALUES (?, ?, ?, ?, ?, ?)");
        Inserter promo(tr,
                       "INSERT INTO POLITICAS_DSCTO_PROMO (POLITICA_DSCTO_PROMO_ID, "
                       "ARTICULO_ID, DESCUENTO, ES_EXCLUSIVO, FECHA_INI, FECHA_FIN) "
                       "VALUES (?, ?, ?, ?, ?, ?)");
        Inserter vol(tr,
                     "INSERT INTO POLITICAS_DSCTO_VOL (POLITICA_DSCTO_VOL_ID, ARTICULO_ID, "
                     "NIVEL, E_UNIDADES, DESCUENTO, ES_EXCLUSIVO) VALUES (?, ?, ?, ?, ?, 'N')");
        Inserter maximo(tr,
                        "INSERT INTO POLITICAS_DSCTO_MAX (POLITICA_DSCTO_MAX_ID, ARTICULO_ID, "
                        "DESCUENTO_MAXIMO, FECHA_INI, FECHA_FIN) VALUES (?, ?, ?, ?, NULL)");
        // Kits take their parts from here. Kits themselves are not added, so a kit does not
        // contain another kit.
        std::vector<std::int32_t> componentes;  // recent plain stocked articles
        for (int i = 0; i < size.articles; ++i) {
            const auto n = static_cast<std::size_t>(i);
            const std::int32_t id = ids.next();
            articulos.push_back(id);
            // Every 40th article (once three plain ones exist) is a kit that is not stocked.
            const bool kit = i % 40 == 39 && componentes.size() >= 3;
            // This hits articles 96, 193 and so on, independently of the other rules, so an
            // inactive article still gets keys, prices and stock.
            const bool inactive = i % 97 == 96;
            // The product changes with every article and the presentation after every twelve: i =
            // 12 gives "Café molido 500 g #00013".
            const std::string name =
                std::string(kProducts[n % kProducts.size()]) + " " +
                kPresentations[(n / kProducts.size()) % kPresentations.size()] +
                (kit ? " (paquete)" : "") + numbered(" #", i + 1, 5);
            // The purchase unit holds 6, 12, 18 or 24 pieces in turn; for a kit it holds one.
            const std::int64_t contenido = kit ? 1 : 6 * (1 + i % 4);
            // Every ninth article applies a sales factor equal to the content of its purchase
            // unit: for i = 9 both are 12. The others have a factor of 1.
            art.row(id, name, kit ? "N" : "S", kit ? "S" : "N", inactive ? "B" : "A",
                    lineas[n % lineas.size()], Decimal::from_int(contenido), i % 9 == 0 ? "S" : "N",
                    Decimal::from_int(i % 9 == 0 ? contenido : 1),
                    i % 3 == 0 ? std::optional<std::string>("Exhibir al frente") : std::nullopt);
            // Every article has a key of role 17, such as "ART000001".
            clave.row(ids.next(), numbered("ART", i + 1, 6), id, 17);
            // Every other article also has a second key of role 18, thirteen digits long: the
            // first is "7501000000001".
            if (i % 2 == 0) {
                clave.row(ids.next(), numbered("750100", i + 1, 7), id, 18);
            }
            // List prices fall 4% per list from a base of 8.50 to about 508.
            const std::int64_t base = 850 + (static_cast<std::int64_t>(i) * 7919) % 50000;
            // The base price moves in steps of 7919 cents and wraps at 50000, which spreads the
            // prices: i = 1 has 850 + 7919 = 8769 cents, or 87.69. The product is taken in 64
            // bits, so a large article number does not overflow it.
            for (std::size_t l = 0; l < listas.size(); ++l) {
                // Multiplying cents by a whole percentage gives ten-thousandths, hence the scale
                // of 4 and no rounding. A base of 850 on the second list gives 850 * 96 = 81600,
                // which is 8.1600.
                const std::int64_t cents = base * (100 - 4 * static_cast<std::int64_t>(l));
                precio.row(ids.next(), id, listas[l], Decimal::from_units(cents, 4), moneda);
            }
            // The two tax rules are independent: article 10 has no tax, article 12 has both, and
            // article 142 has only the second.
            if (i % 11 != 10) {
                impuesto.row(ids.next(), id, impuestos[0]);
            }
            if (i % 13 == 12) {
                impuesto.row(ids.next(), id, impuestos[2]);
            }
            if (kit) {
                // The parts are the three latest plain articles, in quantities of 1, 2 and 3: kit
                // 39 takes articles 38, 37 and 36. The first part may change its quantity and the
                // last may be replaced. Requiring three plain articles for a kit keeps the index
                // from going below zero.
                for (std::size_t c = 0; c < 3; ++c) {
                    juego.row(ids.next(), id, componentes[componentes.size() - 1 - c],
                              Decimal::from_int(static_cast<std::int64_t>(c) + 1),
                              c == 2 ? "S" : "N", c == 0 ? "S" : "N");
                }
            } else {
                for (std::size_t a = 0; a < almacenes.size(); ++a) {
                    // Stock runs from 0 to 249 and differs between warehouses. Article 5 has 155
                    // units in the first and 172 in the second, while article 0 has none in the
                    // first.
                    const std::int64_t units =
                        (static_cast<std::int64_t>(i) * 31 + static_cast<std::int64_t>(a) * 17) %
                        250;
                    // Stock is valued at 60% of the base price. The multiplication comes before
                    // the division so that cents are not lost early.
                    existencia.row(id, almacenes[a], Decimal::from_int(units),
                                   money(units * base * 6 / 10));
                    // Some stock of the first warehouse is already committed, a fifth of it: 31 of
                    // the 155 units of article 5. Here i is a multiple of 5 and so are the units,
                    // so the division leaves no remainder.
                    if (a == 0 && i % 5 == 0 && units > 0) {
                        comprom.row(id, almacenes[a], Decimal::from_int(units / 5));
                    }
                }
                componentes.push_back(id);
                // The eight latest are kept, more than the three a kit needs.
                if (componentes.size() > 8) {
                    componentes.erase(componentes.begin());
                }
            }
            // The discounts are 10, 5 and 15% for articles 4, 24 and 44, and one promotion in
            // three is exclusive. The period begins before today and ends after it, so the
            // promotions are in force on the day of the data.
            if (i % 20 == 4) {
                promo.row(ids.next(), id, percent(5 + i % 3 * 5), i % 60 == 4 ? "S" : "N",
                          add_days(today, -10), add_days(today, 20));
            }
            if (i % 25 == 7) {
                // Three levels: 2% from 12 units, 4% from 24 and 6% from 36.
                for (int level = 1; level <= 3; ++level) {
                    vol.row(ids.next(), id, level, Decimal::from_int(12 * level),
                            percent(2 * level));
                }
            }
            // The maximum alternates between 25 and 15%, as i % 4 is 3 for article 3 and 1 for
            // article 13. It began a year ago and has no end date.
            if (i % 10 == 3) {
                maximo.row(ids.next(), id, percent(10 + i % 4 * 5), add_days(today, -365));
            }
        }
    }

    // Customers: key, principal address, consignees, visit day, price list, discount policies of
    // every type (general, by line, by line group, by article), open charges with due dates and
    // some partial payments.
    {
        Inserter cli(tr,
                     "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, CONTACTO1, ESTATUS, "
                     "CAUSA_SUSP, LIMITE_CREDITO, MONEDA_ID, COND_PAGO_ID, TIPO_CLIENTE_ID, "
                     "ZONA_CLIENTE_ID, COBRADOR_ID, VENDEDOR_ID, PRECIO_EMPRESA_ID, NOTAS) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Inserter clave(tr,
                       "INSERT INTO CLAVES_CLIENTES (CLAVE_CLIENTE_ID, CLAVE_CLIENTE, "
                       "CLIENTE_ID, ROL_CLAVE_CLI_ID) VALUES (?, ?, ?, 2)");
        Inserter dir(tr,
                     "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, "
                     "CALLE, NOMBRE_CALLE, NUM_EXTERIOR, NUM_INTERIOR, COLONIA, POBLACION, "
                     "REFERENCIA, CIUDAD_ID, ESTADO_ID, PAIS_ID, CODIGO_POSTAL, TELEFONO1, "
                     "EMAIL, RFC_CURP, VIA_EMBARQUE_ID, ES_DIR_PPAL, USAR_PARA_ENVIOS, "
                     "USAR_PARA_FACTURAR) "
                     "VALUES (?, ?, ?, ?, ?, ?, '', 'Centro', '', ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                     "?, 'S', ?)");
        Inserter libres(tr,
                        "INSERT INTO LIBRES_CLIENTES (CLIENTE_ID, DIA_DE_VISITA) "
                        "VALUES (?, ?)");
        Inserter pol(tr,
                     "INSERT INTO POLITICAS_DSCTO_CLI (POLITICA_DSCTO_CLI_ID, CLIENTE_ID, "
                     "TIPO, ELEM_ID, DESCUENTO, ES_EXCLUSIVO, FECHA_INI, FECHA_FIN) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, NULL)");
        Inserter docto(tr,
                       "INSERT INTO DOCTOS_CC (DOCTO_CC_ID, CONCEPTO_CC_ID, FOLIO, "
                       "NATURALEZA_CONCEPTO, FECHA, CLAVE_CLIENTE, CLIENTE_ID, DESCRIPCION, "
                       "COBRADOR_ID, VENDEDOR_ID, COND_PAGO_ID, SISTEMA_ORIGEN, "
                       "USUARIO_CREADOR) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'CC', "
                       "'SYSDBA')");
        Inserter importe(tr,
                         "INSERT INTO IMPORTES_DOCTOS_CC (IMPTE_DOCTO_CC_ID, DOCTO_CC_ID, "
                         "FECHA, TIPO_IMPTE, DOCTO_CC_ACR_ID, IMPORTE, IMPUESTO) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)");
        Inserter vence(tr,
                       "INSERT INTO VENCIMIENTOS_CARGOS_CC (DOCTO_CC_ID, FECHA_VENCIMIENTO, "
                       "PCTJE_VEN) VALUES (?, ?, 100)");
        // Charges and payments share this counter and differ in their prefix, F or Z. Its last
        // value also sets the folio generator after the loop.
        int folio = 0;
        int suspensions = 0;
        // Worked out for all customers beforehand, because a standing depends on the customer's
        // place among the names of the whole day.
        const std::vector<Standing> standing = standings(size.customers);
        for (int i = 0; i < size.customers; ++i) {
            const auto n = static_cast<std::size_t>(i);
            const std::int32_t id = ids.next();
            const std::string owner = customer_owner(n);
            const std::string name = customer_name(n);
            // One index picks the seller, the collector and the collection concept, so they all
            // belong to the same agent.
            const std::size_t seller = n % vendedores.size();
            const std::int32_t cond = condiciones[n % condiciones.size()];
            const std::string key = numbered("C", i + 1, 6);
            // Suspensions of sales and of credit take turns.
            const char* estatus = "A";
            std::optional<std::string> causa;
            if (standing[n] == Standing::Suspended) {
                const bool sales = suspensions++ % 2 == 0;
                estatus = sales ? "V" : "C";
                causa = sales ? "Cheque devuelto" : "Crédito en revisión";
            }
            // In cents: the limits go from 5,000.00 to 27,500.00 in ten steps of 2,500.00.
            const std::int64_t limit = 500000 + static_cast<std::int64_t>(i % 10) * 250000;
            // The price list is one of the first three; the last two lists have no customers.
            cli.row(
                id, name, owner, estatus, causa, money(limit), moneda, cond,
                tipos[n % tipos.size()], zonas[n % zonas.size()], cobradores[seller],
                vendedores[seller], listas[n % 3],
                i % 4 == 0 ? std::optional<std::string>("Entregar por la mañana") : std::nullopt);
            clave.row(ids.next(), key, id);
            const std::size_t city = n % ciudades.size();
            // Taken by the same index as the city, so the address has a city and a state that
            // belong together.
            const std::int32_t estado = ciudad_estado[city];
            const std::string street = kStreets[n % kStreets.size()];
            const std::string number = std::to_string(100 + i % 900);
            const std::string phone = numbered("667 ", 1000000 + i, 7);
            // Every customer has exactly one principal address, which also serves for billing. One
            // in three has an e-mail address. The tax key is always 13 characters long: four
            // letters, six digits and three zeros.
            dir.row(ids.next(), id, "Dirección principal", street + " " + number + " Centro",
                    street, number, i % 6 == 0 ? "Frente al parque" : "", ciudades[city], estado,
                    pais, numbered("80", i % 1000, 3), phone,
                    i % 3 == 0 ? std::optional<std::string>(key + "@correo.mx") : std::nullopt,
                    numbered("XAXX", 10101 + i % 80000, 6) + "000", vias.front(), "S", "S");
            // Every fifth customer has a second address as well, for deliveries but not for
            // billing. Its phone, e-mail and tax key are NULL, so readers meet both filled and
            // missing values.
            if (i % 5 == 0) {
                dir.row(ids.next(), id, "Bodega " + owner, "Calle Bodega " + number + " Industrial",
                        "Calle Bodega", number, "", ciudades[city], estado, pais,
                        numbered("81", i % 1000, 3), std::nullopt, std::nullopt, std::nullopt,
                        vias.back(), "N", "N");
            }
            // The day comes from the function that standings() sorted by; any other source would
            // put the planned standings in the wrong places of a day's list.
            libres.row(id, visit_day(n));
            // Type "B" is the general discount, so it names no element. Customer 7 gets 3 + 7 % 3
            // = 4%; every third of these policies is exclusive.
            if (i % 7 == 0) {
                pol.row(ids.next(), id, "B", std::nullopt, percent(3 + i % 3),
                        i % 21 == 0 ? "S" : "N", add_days(today, -30));
            }
            // Type "L" ties the discount to an article line. These rules overlap on purpose of
            // their divisors: customer 63 has this one and the general one.
            if (i % 9 == 0) {
                pol.row(ids.next(), id, "L", lineas[n % lineas.size()], percent(4), "N",
                        add_days(today, -30));
            }
            // Type "G" ties it to a group of lines: customers 3, 11, 19 and so on, with every
            // third one exclusive.
            if (i % 8 == 3) {
                pol.row(ids.next(), id, "G", grupos[n % grupos.size()], percent(3),
                        i % 24 == 3 ? "S" : "N", add_days(today, -30));
            }
            // Up to three distinct articles, one of them at a fractional discount.
            if (i % 6 == 1) {
                // With fewer than three articles the count drops to their number, so no article is
                // picked twice; with none the loop does not run and no remainder by zero is taken.
                const std::size_t count = std::min<std::size_t>(3, articulos.size());
                for (std::size_t k = 0; k < count; ++k) {
                    // Neighbouring articles are taken, wrapping at the end of the list: customer 1
                    // gets articles 7, 8 and 9 when there are that many. Their discounts are 2,
                    // 12.5 and 6%.
                    pol.row(ids.next(), id, "A", articulos[(n * 7 + k) % articulos.size()],
                            k == 1 ? Decimal::from_units(125, 1)
                                   : percent(2 + 2 * static_cast<std::int64_t>(k)),
                            "N", add_days(today, -30));
                }
            }
            // Charges: recent ones due in 30 days; in good standing every other one older and
            // paid; an overdue customer's first one late beyond any usual grace, half paid, and
            // the rest recent. Open charges stay within half the limit; over the limit they
            // pass it.
            const int charges = size.charges_per_customer;
            for (int k = 0; k < charges; ++k) {
                const std::int32_t cargo = ids.next();
                const Standing st = standing[n];
                const bool late = st == Standing::Overdue && k == 0;
                // k % 2 == 1 makes the second, fourth and later even charges the old ones. An
                // overdue customer has just its first, and one over the limit has none.
                const bool old =
                    late || ((st == Standing::Good || st == Standing::Suspended) && k % 2 == 1);
                // A late charge is 35 to 54 days old. Later old ones go back 25 days more for each
                // pair: with k = 3 they are 60 to 79 days old. Recent ones are 1 to 12 days old,
                // so no charge is dated today or later.
                const Date fecha = old ? add_days(today, -(35 + 25 * (k / 2) + i % 20))
                                       : add_days(today, -(1 + (i + 7 * k) % 12));
                // A late charge thus fell due 20 to 39 days ago, well past the 3 grace days set
                // below. Recent ones fall due 18 to 29 days from now.
                const Date vencimiento = add_days(fecha, old ? 15 : 30);
                const std::int64_t hash = static_cast<std::int64_t>(i) * 3701 + k * 1013;
                // With a limit of 500000 cents and four charges, a customer over the limit gets
                // 125000 + 10000 each, 540000 in all. Otherwise the amount is 10000 plus a
                // remainder below 500000 / 8 = 62500: customer 0 has 11013 cents, or 110.13, on
                // its second charge.
                const std::int64_t cents = st == Standing::OverLimit
                                               ? limit / charges + 10000
                                               : 10000 + hash % (limit / (2 * charges));
                // The amount includes 16% tax, so the tax is 16/116 of it: 116.00 holds 16.00 of
                // tax and 100.00 net.
                const Decimal impuesto_cargo = Decimal::divide(money(cents * 16), percent(116), 2);
                docto.row(cargo, concepto_factura, numbered("F", ++folio, 8), "C", fecha, key, id,
                          "Venta de mostrador", cobradores[seller], vendedores[seller], cond);
                // The net is what remains after the rounded tax, so the two add up to the charge
                // to the cent. A charge names itself as the document it applies to, while a
                // payment names the charge it pays.
                importe.row(ids.next(), cargo, fecha, "C", cargo, money(cents) - impuesto_cargo,
                            impuesto_cargo);
                vence.row(cargo, vencimiento);
                // Old charges are paid in full, the late one in half; some recent ones in half.
                std::int64_t paid = 0;
                if (old) {
                    // For an odd amount the division drops the half cent, so the part still open
                    // is the larger one: 10001 is paid with 5000 and leaves 5001.
                    paid = late ? cents / 2 : cents;
                } else if (st != Standing::OverLimit && (i + k) % 4 == 0) {
                    // Customers over the limit are left out of these part payments, since a
                    // payment could bring their open total back under it.
                    paid = cents / 2;
                }
                if (paid > 0) {
                    // Old charges are paid ten days after their date, five before they fall due.
                    // Recent ones are paid on the same day, which keeps the payment from being
                    // dated in the future.
                    const Date dia = add_days(fecha, old ? 10 : 0);
                    const std::int32_t abono = ids.next();
                    // A payment carries the collector but no seller or payment terms, and its
                    // concept is that of the customer's route.
                    docto.row(abono, conceptos_cobro[seller], numbered("Z", ++folio, 8), "R", dia,
                              key, id, "Abono", cobradores[seller], std::nullopt, std::nullopt);
                    // Linked to the charge through its id, which lets the open balance be worked
                    // out as the charge less its payments. The tax of a payment is zero here.
                    importe.row(ids.next(), abono, dia, "R", cargo, money(paid),
                                Decimal::from_units(0, 2));
                }
            }
        }
        // New collections take their folios from FOLIOS_TEMP: start past the demo's own.
        db::next_generator_value(tr, "FOLIOS_TEMP", folio);
    }

    // Settings of the ERP and of the system; reasons of unsuccessful visits.
    {
        Inserter ins(tr, "INSERT INTO REGISTRY (ELEMENTO_ID, NOMBRE, VALOR) VALUES (?, ?, ?)");
        ins.row(ids.next(), "INTEG_BA_CC", "S");
        ins.row(ids.next(), "EMITIR_COMP_FIS_COB", "D");
        // Values are stored as text, so a tax is named by its id written out in digits.
        ins.row(ids.next(), "IVA_TRAS_CC_ID", std::to_string(impuestos[0]));
    }
    {
        Inserter ins(tr, "INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) VALUES (?, ?, ?)");
        // The grace days decide which charges count as overdue. Raising this to 20 or more would
        // let some of the late charges above fall within the grace.
        ins.row(ids.next(), "DiasGracia", "3");
        // The first and second taxes of the list above, 16 and 8%, by id. The ids depend on the
        // generator, so they are taken from the rows just written.
        ins.row(ids.next(), "ImpuestoSustituido", std::to_string(impuestos[0]));
        ins.row(ids.next(), "ImpuestoSustituto", std::to_string(impuestos[1]));
        ins.row(ids.next(), "HabilitarSincroExis", "S");
        ins.row(ids.next(), "HabilitarImpresionPedido", "N");
    }
    {
        Inserter ins(tr,
                     "INSERT INTO KXRUTA_MOTIVOS_INEFECTIVAS (MOTIVO_INEFECTIVA_ID, MOTIVO, "
                     "TIPO) VALUES (?, ?, ?)");
        // Two reasons of each type, "P" and "C".
        ins.row(ids.next(), "Negocio cerrado", "P");
        ins.row(ids.next(), "Tiene mercancía suficiente", "P");
        ins.row(ids.next(), "Sin dinero", "C");
        ins.row(ids.next(), "Encargado ausente", "C");
    }

    // This has to follow the last next() above. Generators stand outside transactions: if the
    // commit failed, the numbers would stay used and leave a gap, which does no harm.
    ids.advance();
    // Nothing is visible to other connections before this, so they see either no demo data or the
    // complete set.
    tr.commit();
}

}  // namespace velmor::erp
