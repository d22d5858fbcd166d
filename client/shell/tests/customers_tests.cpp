// The rules of the customers, new customer and new consignee windows, without a display.
#include <gtest/gtest.h>

#include "client/shell/customers.h"
#include "client/shell/new_consignee.h"
#include "client/shell/new_customer.h"
#include "client/shell/tables.h"
#include "window_fixture.h"

namespace velmor::client {
namespace {

// Each row pairs a cut day, as the settings hold it, with a date and the 1 or 0 that
// VerificaDiaCorte must answer: 1 once the day of the month has reached the cut day. Only February
// pulls a late cut day back: "30" applies from 28 February, while "31" does not apply on 30
// November.
TEST(CustomerRules, CutDayOfTheMonth) {
    struct Case {
        const char* dia_corte;
        text::Date fecha;
        int applies;
    };
    const Case cases[] = {
        {"", {2026, 12, 1}, 1},     // no cut day: always
        {"15", {2026, 12, 14}, 0},  //
        {"15", {2026, 12, 15}, 1},  //
        {"31", {2026, 11, 30}, 0},  // a 30-day month never reaches it
        {"31", {2026, 12, 31}, 1},  //
        {"30", {2027, 2, 27}, 0},   // February: from the 28th
        {"30", {2027, 2, 28}, 1},   //
        {"x", {2026, 12, 1}, 1},    // not a number: day 1
        {"10", {2026, 0, 0}, 0},    // a date that does not decode
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerificaDiaCorte(c.dia_corte, c.fecha), c.applies)
            << '"' << c.dia_corte << "\" " << text::format_ddmmyyyy(c.fecha);
}

// The typed name is upper-cased and put between percent signs, and a day of -1 means that the
// visit day is not filtered. A blank day and "0" both become -1. The number is not held to the
// days of a week, since "12" goes through as 12.
TEST(CustomerRules, SearchFilterAndBarcodeKey) {
    struct Case {
        const char* name;
        const char* day;
        CustomerFilter filter;
    };
    const Case cases[] = {
        {"lupita", "", {"%LUPITA%", -1}},
        {"lupita", "0", {"%LUPITA%", -1}},
        {"", " ", {"%%", -1}},
        {"el sol", "3", {"%EL SOL%", 3}},
        {"", "12", {"%%", 12}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search_filter(c.name, c.day), c.filter) << c.name << "/" << c.day;
    // Upper-casing touches the plain letters and leaves "á" as it is. The pattern is therefore not
    // fully upper case, and finding "Miscelánea" with it relies on the collation of the list's
    // query.
    EXPECT_EQ(name_pattern("miscelánea"), "%MISCELáNEA%");
    // Asterisks are removed wherever they stand, not only at the ends, and other characters such
    // as the hyphen stay.
    EXPECT_EQ(clean_code("*C-0*04*"), "C-004");
    EXPECT_EQ(key_not_found_message("X9"),
              "El cliente con clave: X9\rNO se encuentra registrado.\rActualice los datos del "
              "clientes.");
    EXPECT_EQ(status_text("A"), "Activo");
    EXPECT_EQ(status_text("V"), "Suspensión de ventas");
    EXPECT_EQ(status_text("C"), "Suspensión de crédito");
    // A status outside the known letters gives an empty text rather than an error.
    EXPECT_EQ(status_text(""), "");
}

// Five customers: two "Abarrotes Lupita" whose names hold "Lupita", which has its own key.
class Customers : public testing::StartedClient {
  protected:
    // The base class goes first because the rows need the database it starts. The ids do not
    // follow the names: by name the customers come as 1, 2, 5, 4, 3, so a list sorted by id would
    // fail the tests below.
    void SetUp() override {
        StartedClient::SetUp();
        customer(1, "Abarrotes Lupita", 3, "C001", "A", "1000.00", "100.00", "50.00");
        customer(2, "Abarrotes Lupita Norte", 5, "C002", "V", "0", "20.00", "0");
        customer(3, "Miscelánea El Sol", 3, "C003", "C", "500.00", "0", "0");
        customer(4, "Lupita", 1, "C004", "A", "0", "0", "0");
        customer(5, "Ferretería Zamora", 0, "C005", "A", "0", "0", "0");
        // The collection takes the database's own current date, because only collections of today
        // raise the available credit. With a fixed date, customer 3 would show 500.00 instead of
        // 575.00.
        execute(
            "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, CLIENTE_ID, IMPORTE, ANTICIPO) "
            "VALUES (1, CURRENT_DATE, 3, 75.00, 0)");
    }
    // Amounts arrive as text and go into the statement as they are written, so their decimals
    // reach the database without passing through a floating point value.
    void customer(int id, const char* name, int day, const char* key, const char* status,
                  const char* credit, const char* overdue, const char* due) {
        execute(
            "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, DIA_DE_VISITA, CLAVE_CLIENTE, "
            "ESTATUS, CREDITO_DISPONIBLE, SALDO_VENCIDO, SALDO_POR_VENCER) VALUES (" +
            std::to_string(id) + ", '" + name + "', " + std::to_string(day) + ", '" + key + "', '" +
            status + "', " + credit + ", " + overdue + ", " + due + ")");
    }
    void execute(const std::string& sql) { StartedClient::execute(sql); }
    std::vector<std::int64_t> ids(const CustomerSearch& search) {
        return testing::listed_ids(search);
    }
    using Ids = std::vector<std::int64_t>;
};

// One search object goes through the whole test, so each step starts from the filter and the list
// that the step before it left. An edit in the middle can change what the later steps see.
TEST_F(Customers, SearchByNameAndVisitDayWithTheCreditOfToday) {
    CustomerSearch search(context.values);
    db::Transaction t(context.database);
    CustomerSearch::Shown shown = search.refresh(t);
    EXPECT_EQ(ids(search), (Ids{1, 2, 5, 4, 3}));  // by name
    EXPECT_EQ(shown.current_row, 0);
    EXPECT_EQ(shown.name_text, "");

    search.search(t, "lupita", "");
    EXPECT_EQ(ids(search), (Ids{1, 2, 4}));
    // Day "0" does not ask for customers whose visit day is 0: the three found here have days 3, 5
    // and 1.
    search.search(t, "lupita", "0");
    EXPECT_EQ(ids(search), (Ids{1, 2, 4}));
    search.search(t, "", "3");
    EXPECT_EQ(ids(search), (Ids{1, 3}));
    // Name and day must both match. "LUPITA" alone gives 1, 2 and 4, day 3 alone gives 1 and 3,
    // and only customer 1 is in both.
    search.search(t, "LUPITA", "3");
    EXPECT_EQ(ids(search), Ids{1});
    // The filter button keeps the day.
    search.apply_name_filter(t, "sol");
    EXPECT_EQ(ids(search), Ids{3});
    EXPECT_EQ(search.filter, (CustomerFilter{"%SOL%", 3}));

    // Balance and the credit available today: credit + today's collections - balances - orders.
    search.refresh(t);
    // The refresh before this has dropped the "%SOL%" filter and its day, which is why the rows of
    // customers 1 and 2 can be found again. The text built is the available credit, then the
    // balance.
    const auto credit = [&](std::int64_t id) {
        const int row = search.customers.find_row("CLIENTE_ID", id);
        return ui::cell_text(search.customers.value(row, "LIMITE_DISPONIBLE")) + " / " +
               ui::cell_text(search.customers.value(row, "SALDO"));
    };
    // Customer 1 owes 100.00 overdue and 50.00 not yet due, a balance of 150.00, which leaves
    // 850.00 of its 1000.00.
    EXPECT_EQ(credit(1), "850.00 / 150.00");
    EXPECT_EQ(credit(3), "575.00 / 0.00");
    // With no credit and 20.00 overdue the result is -20.00: the available credit is not cut off
    // at zero.
    EXPECT_EQ(credit(2), "-20.00 / 20.00");

    // The consignee window's customer is current on every refresh of the run.
    search.IdClienteUbicar = 3;
    // The second pass shows that a refresh does not use up IdClienteUbicar. The customer's name is
    // returned for the name box but does not filter the list, which keeps its five rows.
    for (int i = 0; i < 2; ++i) {
        shown = search.refresh(t);
        EXPECT_EQ(search.customer_id(shown.current_row), 3);
        EXPECT_EQ(shown.name_text, "Miscelánea El Sol");
        EXPECT_EQ(search.customers.rowCount(), 5);
    }
}

// The two added names are stored in different case, one mixed and one all capitals, and both carry
// accents. The searches type them with and without accents and in either case, so both sides of
// the comparison are covered.
TEST_F(Customers, NameSearchIgnoresCaseAndAccents) {
    customer(6, "Cremería La Güera", 2, "C006", "A", "0", "0", "0");
    customer(7, "PANADERÍA ÑANDÚ", 2, "C007", "A", "0", "0", "0");
    CustomerSearch search(context.values);
    db::Transaction t(context.database);
    search.refresh(t);
    struct Case {
        const char* typed;
        Ids found;
    };
    // A space counts as a character to match, so "creme ria" finds nothing, whereas a typed
    // percent sign stands for any run of text. The empty name lists all seven customers and also
    // fixes the order by name, with "Cremería" between "Abarrotes" and "Ferretería".
    const Case cases[] =
        {
            {"cremeria", {6}},        {"CREMERÍA", {6}},
            {"la guera", {6}},        {"GÜERA", {6}},
            {"miscelanea", {3}},      {"Miscelánea el sol", {3}},
            {"panadería ñandú", {7}}, {"nandu", {7}},
            {"ferreteria", {5}},      {"lupita", {1, 2, 4}},
            {"cremeria%guera", {6}},  // the typed text is still a pattern
            {"creme ria", {}},        {"", {1, 2, 6, 5, 4, 3, 7}},
        };
    for (const Case& c : cases) {
        search.search(t, c.typed, "");
        EXPECT_EQ(ids(search), c.found) << c.typed;
    }
    // The day still narrows the list.
    search.search(t, "a", "2");
    // All seven names hold an "a", so the visit day alone cuts the list down to customers 6 and 7.
    EXPECT_EQ(ids(search), (Ids{6, 7}));
}

// A reading is cleaned of asterisks, its key is looked up, and the list is then filtered by the
// name of the customer found. That name can match other customers too, so the test checks the
// current row and not just the list.
TEST_F(Customers, BarcodeLookupMakesTheCustomerOfTheKeyCurrent) {
    CustomerSearch search(context.values);
    db::Transaction t(context.database);
    search.refresh(t);

    // "Lupita" is listed after both "Abarrotes Lupita": the customer of the key is current.
    search.CodigoLeido = "**C004";
    CustomerSearch::Lookup lookup = search.barcode_lookup(t);
    // The message is filled only when the lookup fails. It is read here only if the assertion
    // fails, so an empty one is not dereferenced.
    ASSERT_FALSE(lookup.message) << *lookup.message;
    EXPECT_EQ(ids(search), (Ids{1, 2, 4}));
    EXPECT_EQ(search.customer_id(lookup.shown.current_row), 4);
    EXPECT_EQ(lookup.shown.name_text, "Lupita");

    search.CodigoLeido = "*C001*";
    lookup = search.barcode_lookup(t);
    EXPECT_EQ(search.customer_id(lookup.shown.current_row), 1);

    // Accented names and a kept visit day that would hide the customer of the key.
    search.search(t, "miscelánea", "5");
    // Customer 3 has visit day 3, so day 5 leaves the list empty before the code is read.
    EXPECT_TRUE(search.customers.is_empty());
    search.CodigoLeido = "C003";
    lookup = search.barcode_lookup(t);
    // Keeping day 5 would hide the customer just found, so the lookup gives up the day: every_day
    // reports it and the filter's day goes back to -1.
    EXPECT_TRUE(lookup.every_day);
    EXPECT_EQ(search.customer_id(lookup.shown.current_row), 3);
    EXPECT_EQ(search.filter, (CustomerFilter{"%MISCELáNEA EL SOL%", -1}));
    search.search(t, "", "1");
    search.CodigoLeido = "C004";
    lookup = search.barcode_lookup(t);
    // Customer 4 is visited on day 1, the day being kept, so the day stays. It also removes
    // customers 1 and 2, whose names hold "Lupita" but whose days are 3 and 5.
    EXPECT_FALSE(lookup.every_day);
    EXPECT_EQ(ids(search), Ids{4});

    search.CodigoLeido = "*X9*";
    lookup = search.barcode_lookup(t);
    // The message names the key without its asterisks, as it was looked up.
    EXPECT_EQ(lookup.message, key_not_found_message("X9"));

    // No reading after a good one.
    search.CodigoLeido = "C002";
    EXPECT_FALSE(search.barcode_lookup(t).message);
    search.CodigoLeido.clear();
    // An empty reading has its own message, distinct from that of an unknown key, and nothing of
    // the earlier good reading is used in its place.
    EXPECT_EQ(search.barcode_lookup(t).message, std::string(kCodeNotRead));
}

// The answer has three forms: nullopt lets the visit start, a text refuses it with that message,
// and an empty text refuses it without a word.
TEST_F(Customers, NewVisitGuards) {
    CustomerSearch search(context.values);
    {
        // The list is filled in a transaction that ends with this block, before the
        // synchronisation rows are changed and the refusals asked for. The filled rows remain
        // usable by row number afterwards.
        db::Transaction t(context.database);
        search.refresh(t);
    }
    ClientSettings& settings = context.values.settings;
    // The operation date is 30 November, so cut day "1" has been reached and "31" has not. Another
    // date would change the expected results of the monthly guard.
    context.values.FechaOperacion = {{2026, 11, 30}, {}};
    // The table is emptied first, so each case gets exactly one row for November 2026 or none,
    // whatever the case before it left.
    const auto month_synchronised = [&](bool done) {
        execute("DELETE FROM KXRUTA_SINCRONIZACIONES_MES");
        if (done)
            execute(
                "INSERT INTO KXRUTA_SINCRONIZACIONES_MES (SINCRONIZACION_MES_ID, MES, ANIO) "
                "VALUES (7, 11, 2026)");
    };
    // With no synchronisation stored for the month the answer is 0, not an error.
    EXPECT_EQ(ObtieneSincronizacionMes(context.database, {2026, 11, 30}), 0);
    struct Case {
        const char* forzar;
        const char* inhabilitar;
        const char* dia_corte;
        bool synchronised;
        int row;
        bool name_empty;
        bool from_list;
        std::optional<std::string> refusal;
    };
    const std::string none;
    const Case cases[] = {
        // The compulsory barcode, from the button only.
        {"S", "N", "1", true, 0, true, false, std::string(kBarcodeCompulsory)},
        {"S", "N", "1", true, 0, false, false, std::nullopt},
        {"S", "N", "1", true, 0, true, true, std::nullopt},
        // No customer: a message from the button, silence from the list.
        {"N", "N", "1", true, -1, false, false, std::string(kWrongCustomer)},
        {"N", "N", "1", true, -1, false, true, none},
        // The monthly guard.
        {"N", "N", "1", false, 0, false, false, std::string(kDeviceObsolete)},
        {"N", "N", "1", false, 0, false, true, std::string(kDeviceObsolete)},
        {"N", "N", "1", true, 0, false, false, std::nullopt},
        {"N", "N", "31", false, 0, false, false, std::nullopt},  // not reached in November
        {"N", "N", "", false, 0, false, false, std::string(kDeviceObsolete)},
        {"N", "S", "1", false, 0, false, false, std::nullopt},  // guard switched off
        {"N", "n", "1", false, 0, false, false, std::nullopt},  // anything but "N"
    };
    // The settings changed here belong to the same values the search was built with, so each case
    // reaches it without building a new search.
    for (const Case& c : cases) {
        settings.ForzarEntradaLCB = c.forzar;
        settings.InhabilitarIniOpeMensual = c.inhabilitar;
        settings.DiaCorteMensual = c.dia_corte;
        month_synchronised(c.synchronised);
        EXPECT_EQ(search.new_visit_refusal(context.database, c.row, c.name_empty, c.from_list),
                  c.refusal)
            << c.forzar << c.inhabilitar << " \"" << c.dia_corte << "\" sync " << c.synchronised
            << " row " << c.row << " list " << c.from_list;
    }
    month_synchronised(true);
    // Only month and year count: 1 November finds the row that 30 November would, and December
    // finds none.
    EXPECT_EQ(ObtieneSincronizacionMes(context.database, {2026, 11, 1}), 7);
    EXPECT_EQ(ObtieneSincronizacionMes(context.database, {2026, 12, 1}), 0);
}

class NewCustomers : public Customers {
  protected:
    // Zapopan has all three ids while Atlixco has state id 0, which gives the tests one complete
    // city and one partial one. Sorted by city, Atlixco is at index 0 and Zapopan at index 1.
    void SetUp() override {
        Customers::SetUp();
        execute(
            "INSERT INTO KXRUTA_CIUDADES (CIUDAD_ID, ESTADO_ID, PAIS_ID, CIUDAD, ESTADO, PAIS) "
            "VALUES (20, 14, 1, 'Zapopan', 'Jalisco', 'México')");
        execute(
            "INSERT INTO KXRUTA_CIUDADES (CIUDAD_ID, ESTADO_ID, PAIS_ID, CIUDAD, ESTADO, PAIS) "
            "VALUES (21, 0, 1, 'Atlixco', 'Puebla', 'México')");
    }
};

TEST_F(NewCustomers, ChecksOfGuardarAndTheStoredRow) {
    {
        db::Transaction t(context.database);
        const std::vector<City> cities = tables::ciudades::all(t);
        ASSERT_EQ(cities.size(), 2u);
        EXPECT_EQ(cities[0].CIUDAD, "Atlixco, Puebla, México");
        EXPECT_EQ(cities[1].CIUDAD_ID, 20);
    }
    db::Transaction t(context.database);
    NewCustomer row;
    // The row is inserted here, with its id and no data, and save later fills that same row. Until
    // then it exists only inside this transaction, so a count made outside still gives 5.
    row.begin(t);
    ASSERT_TRUE(row.CLIENTE_ID);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_CLIENTES"), 5);  // not committed

    NewCustomerFields fields;
    struct Step {
        std::string NOMBRE, NOMBRE_CALLE, CLAVE_CLIENTE;
        std::string_view message;
        FormField focus;
    };
    const Step steps[] = {
        {"Nuevo", "", "K1", kStreetRequired, FormField::NombreCalle},
        {"Nuevo", "Juárez", "", kCustomerKeyRequired, FormField::ClaveCliente},
        {"  ", "Juárez", "K1", kCustomerNameRequired, FormField::Nombre},
        // The name check is exact: another case passes it, then the key is taken.
        {"LUPITA", "Juárez", "C003", kCustomerKeyExists, FormField::ClaveCliente},
    };
    for (const Step& step : steps) {
        fields.NOMBRE = step.NOMBRE;
        fields.NOMBRE_CALLE = step.NOMBRE_CALLE;
        fields.CLAVE_CLIENTE = step.CLAVE_CLIENTE;
        const SaveOutcome outcome = row.save(t, fields);
        EXPECT_FALSE(outcome.saved);
        EXPECT_EQ(outcome.message, std::string(step.message));
        EXPECT_EQ(outcome.focus, step.focus);
        // A refused save must leave the transaction open: the new row lives in it, and the next
        // step corrects the fields and saves again.
        EXPECT_TRUE(t.is_active());
    }
    // The very name of another customer, which the unique index refuses to store: the name
    // check tells it, after the checks before it.
    fields.NOMBRE = "Lupita";
    fields.CLAVE_CLIENTE = "";
    // Both faults are present, a missing key and a taken name, and the missing key is the one
    // told.
    EXPECT_EQ(row.save(t, fields).message, std::string(kCustomerKeyRequired));
    fields.CLAVE_CLIENTE = "K1";
    SaveOutcome taken = row.save(t, fields);
    EXPECT_FALSE(taken.saved);
    EXPECT_EQ(taken.message, std::string(kCustomerNameExists));
    EXPECT_EQ(taken.focus, FormField::Nombre);
    EXPECT_TRUE(t.is_active());
    // A refusal no check explains stands.
    fields.NOMBRE = "LUPITA";
    // Name, key and street now pass every check, so the long reference is the only thing left for
    // the database to refuse. The error comes out of save as an exception, and the transaction can
    // still be used for the corrected save below.
    fields.REFERENCIA = std::string(101, 'R');
    EXPECT_THROW(row.save(t, fields), db::Error);
    EXPECT_TRUE(t.is_active());
    fields.REFERENCIA.clear();
    fields.NOMBRE = "LUPITA";
    fields.TELEFONO1 = "33 1234 5678";
    const SaveOutcome outcome = row.save(t, fields);
    EXPECT_TRUE(outcome.saved);
    // A successful save commits, which is what lets the counts below see the row.
    EXPECT_FALSE(t.is_active());

    // One new row, marked for upload; no city chosen stores no city.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_CLIENTES"), 6);
    // Fields left empty are stored as NULL, as CONTACTO1 shows, while the three city ids are
    // stored as 0.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = " +
                    std::to_string(*row.CLIENTE_ID) +
                    " AND ES_NUEVO = 'S' AND NOMBRE = 'LUPITA' AND TELEFONO1 = '33 1234 5678' "
                    "AND CIUDAD_ID = 0 AND ESTADO_ID = 0 AND PAIS_ID = 0 AND CIUD_EST_PAIS IS "
                    "NULL AND CONTACTO1 IS NULL"),
              1);

    // A chosen city is copied; cancelling leaves nothing.
    db::Transaction second(context.database);
    NewCustomer other;
    other.begin(second);
    EXPECT_NE(other.CLIENTE_ID, row.CLIENTE_ID);
    // Clearing the fields keeps the first customer's telephone out of the second row.
    fields = {};
    fields.NOMBRE = "Otro";
    fields.NOMBRE_CALLE = "Hidalgo";
    fields.CLAVE_CLIENTE = "K2";
    fields.city = tables::ciudades::all(second)[1];
    ASSERT_TRUE(other.save(second, fields).saved);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_CLIENTES WHERE NOMBRE = 'Otro' AND CIUDAD_ID = "
                    "20 AND ESTADO_ID = 14 AND PAIS_ID = 1 AND CIUD_EST_PAIS = 'Zapopan, "
                    "Jalisco, México'"),
              1);
    db::Transaction third(context.database);
    NewCustomer cancelled;
    cancelled.begin(third);
    third.rollback();
    // Five customers from the set-up and two saved make 7; the rollback has taken the third new
    // row with it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_CLIENTES"), 7);
}

TEST_F(NewCustomers, ConsigneeChecksStreetTextAndCity) {
    NewConsigneeFields address;
    address.NOMBRE_CALLE = "Juárez";
    address.NUM_INTERIOR = "B";
    address.NUM_EXTERIOR = "12";
    address.COLONIA = "Centro";
    EXPECT_EQ(calle_text(address), "Juárez B 12 Centro");
    address.NUM_INTERIOR.clear();
    // The four parts are joined by single blanks and an empty part keeps its blank. A missing
    // interior number thus leaves two blanks in a row, and four empty parts give three blanks.
    EXPECT_EQ(calle_text(address), "Juárez  12 Centro");
    EXPECT_EQ(calle_text({}), "   ");

    // The existing consignee belongs to customer 2, while the new one is begun for customer 1, so
    // its name is taken by another customer.
    execute(
        "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG) "
        "VALUES (900, 2, 'Bodega Norte')");
    db::Transaction t(context.database);
    NewConsignee row;
    row.begin(t, 1);
    ASSERT_TRUE(row.DIR_CLI_ID);

    NewConsigneeFields fields;
    fields.NOMBRE_CONSIG = "Bodega Norte";
    SaveOutcome outcome = row.save(t, fields);
    // The name is already taken here as well, but the missing street is told first.
    EXPECT_EQ(outcome.message, std::string(kStreetRequired));
    EXPECT_EQ(outcome.focus, FormField::NombreCalle);
    fields.NOMBRE_CALLE = "Juárez";
    fields.NOMBRE_CONSIG = "";
    outcome = row.save(t, fields);
    EXPECT_EQ(outcome.message, std::string(kConsigneeNameRequired));
    EXPECT_EQ(outcome.focus, FormField::Nombre);
    // Another customer has a consignee of this name.
    fields.NOMBRE_CONSIG = "Bodega Norte";
    outcome = row.save(t, fields);
    EXPECT_EQ(outcome.message, std::string(kConsigneeNameExists));
    EXPECT_FALSE(outcome.saved);

    // A city whose state id is 0 copies only the ids above 0.
    fields.NOMBRE_CONSIG = "Bodega Sur";
    fields.NUM_EXTERIOR = "12";
    fields.USAR_PARA_ENVIOS = true;
    fields.city = tables::ciudades::all(t)[0];
    ASSERT_TRUE(row.save(t, fields).saved);
    // The stored street is "Juárez", a blank, an empty interior number, a blank, "12", a blank and
    // an empty colony, hence the two blanks inside and the one at the end.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_DIRS_CLIENTES WHERE DIR_CLI_ID = " +
                    std::to_string(*row.DIR_CLI_ID) +
                    " AND CLIENTE_ID = 1 AND ES_NUEVO = 'S' AND CALLE = 'Juárez  12 ' AND "
                    "USAR_PARA_ENVIOS = 'S' AND USAR_PARA_FACTURAR = 'N' AND CIUDAD_ID = 21 AND "
                    "ESTADO_ID = 0 AND PAIS_ID = 1 AND CIUD_EST_PAIS = 'Atlixco, Puebla, México'"),
              1);

    // No city chosen stores no city; the same name twice for one customer is the database's
    // refusal.
    db::Transaction second(context.database);
    NewConsignee other;
    other.begin(second, 1);
    // Street, number and delivery flag are carried over from the first consignee; only the city
    // and the name change.
    fields.city.reset();
    fields.NOMBRE_CONSIG = "Bodega Centro";
    ASSERT_TRUE(other.save(second, fields).saved);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_DIRS_CLIENTES WHERE NOMBRE_CONSIG = 'Bodega "
                    "Centro' AND CIUDAD_ID = 0 AND ESTADO_ID = 0 AND PAIS_ID = 0 AND "
                    "CIUD_EST_PAIS IS NULL"),
              1);
    db::Transaction third(context.database);
    NewConsignee twice;
    twice.begin(third, 1);
    // The name check looks only at other customers' consignees, so a repeat within customer 1
    // passes it and is stopped by the database. The transaction stays open, and the caller has to
    // roll it back to remove the begun row.
    EXPECT_THROW(twice.save(third, fields), db::Error);
    EXPECT_TRUE(third.is_active());
    third.rollback();
    // "Bodega Sur" and "Bodega Centro" remain; the row begun for the repeated name is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_DIRS_CLIENTES WHERE CLIENTE_ID = 1"), 2);
}

}  // namespace
}  // namespace velmor::client
