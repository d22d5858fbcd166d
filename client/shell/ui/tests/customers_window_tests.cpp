/*
 * Drives the customers window and its two capture windows with clicks and key events, then checks
 * the list, the panel, the messages and the rows in the database. Each test starts from the four
 * customers and one city that SetUp inserts. The capture windows are modal, so a test queues a
 * handler with on_next_modal before the click that opens one, and the checks after the click see
 * the state once it has closed. Optional features are plugged in through the context before the
 * window is shown, because showing decides which buttons appear.
 */
#include "client/shell/ui/customers_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

#include "client/shell/tests/window_fixture.h"
#include "client/shell/ui/new_consignee_window.h"
#include "client/shell/ui/new_customer_window.h"
#include "platform/ui/testing/window_test.h"

namespace velmor::client {
namespace {

// Hands back the scripted codes, one per reading; nullopt once they run out.
class FakeReader : public BarcodeReader {
  public:
    // The parent is noted before the script is looked at, so a reading that finds no code is
    // recorded too. A scripted nullopt and an exhausted script look the same to the caller.
    std::optional<std::string> read(QWidget& parent) override {
        parents.push_back(&parent);
        if (codes.empty())
            return std::nullopt;
        // The code is copied out first, since erasing the front element would leave a reference to
        // it dangling.
        std::optional<std::string> code = codes.front();
        codes.erase(codes.begin());
        return code;
    }
    std::vector<std::optional<std::string>> codes;
    std::vector<QWidget*> parents;
};

// sendEvent delivers the press at once, so its effects can be checked on the next line. It does
// not take ownership, which is why an event on the stack is fine here; postEvent would need one
// from the heap. No release is sent.
void press(QWidget* widget, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
}

// Sends one key event per character with key code 0, as the field inserts the event's text. Unlike
// setText, this passes through whatever the field does to typed input, so refused characters can
// be tested.
void type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &down);
    }
}

class CustomersWindowTest : public testing::StartedClient {
  protected:
    void SetUp() override {
        // These lines are filled in before the base SetUp runs, while the rows follow it, once
        // there is a database to insert into.
        settings_lines = {{"ClaveAgente", "A01"},
                          {"NuevoCliente", "S"},
                          {"NuevoConsignatario", "S"},
                          {"HabilitarLCB", "S"}};
        StartedClient::SetUp();
        // The four rows are picked to tell filters apart. "Lupita" is in three names and is the
        // whole name of customer 4, day 3 is shared by customers 1 and 3, and the order by name,
        // 1, 2, 4, 3, differs from the order by id.
        customer(1, "Abarrotes Lupita", 3, "C001", "A", "1000.00");
        customer(2, "Abarrotes Lupita Norte", 5, "C002", "V", "0");
        customer(3, "Miscelánea El Sol", 3, "C003", "C", "500.00");
        customer(4, "Lupita", 1, "C004", "A", "0");
        execute(
            "INSERT INTO KXRUTA_CIUDADES (CIUDAD_ID, ESTADO_ID, PAIS_ID, CIUDAD, ESTADO, PAIS) "
            "VALUES (20, 14, 1, 'Zapopan', 'Jalisco', 'México')");
        reader = std::make_shared<FakeReader>();
    }
    // Values are pasted into the statement as they are, so a name must not hold a single quote.
    // The credit comes as text to reach the database as the exact decimal written. The telephone
    // follows from the id: customer 3 gets '33-3'.
    void customer(int id, const char* name, int day, const char* key, const char* status,
                  const char* credit) {
        execute(
            "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, DIA_DE_VISITA, CLAVE_CLIENTE, "
            "ESTATUS, CREDITO_DISPONIBLE, SALDO_VENCIDO, SALDO_POR_VENCER, TELEFONO1) VALUES (" +
            std::to_string(id) + ", '" + name + "', " + std::to_string(day) + ", '" + key + "', '" +
            status + "', " + credit + ", 0, 0, '33-" + std::to_string(id) + "')");
    }
    void execute(const std::string& sql) { StartedClient::execute(sql); }
    // Gives the ids in list order, so a comparison checks the sorting as well as the filter.
    std::vector<std::int64_t> listed(const CustomersWindow& window) {
        return testing::listed_ids(window.search);
    }
    using Ids = std::vector<std::int64_t>;
    // Shared with the context, which lets a test script more codes after the window has been given
    // the reader. SetUp only creates it; a test that wants a reader must put it in the context
    // itself.
    std::shared_ptr<FakeReader> reader;
};

// One long run in which every step builds on the fields and the current row left by the step
// before, so moving a block changes what the later ones should expect.
TEST_F(CustomersWindowTest, SearchPanelKeysAndBarcode) {
    context.barcode_reader = reader;
    CustomersWindow window(context);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Clientes"));
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(listed(window), (Ids{1, 2, 4, 3}));
    EXPECT_EQ(window.current_customer(), 1);
    EXPECT_EQ(window.search.customers.headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("Nombre"));
    EXPECT_EQ(window.panel_text("ESTATUS"), QStringLiteral("Activo"));
    EXPECT_EQ(window.panel_text("LIMITE_DISPONIBLE"), QStringLiteral("1000.00"));
    // On a platform where no window becomes active there is no focus widget at all, and the second
    // condition lets the check pass there.
    EXPECT_TRUE(window.eNombreBusc->hasFocus() || !QApplication::focusWidget());
    // Windows of other areas are not in the program yet; the settings show both "Nuevo".
    EXPECT_FALSE(is_shown(window.NuevaVisita));
    EXPECT_FALSE(is_shown(window.Pedidos));
    EXPECT_FALSE(is_shown(window.Cobros));
    EXPECT_TRUE(is_shown(window.NuevoCliente));
    EXPECT_TRUE(is_shown(window.NuevoConsignatario));
    EXPECT_TRUE(is_shown(window.LeerCodigo));
    EXPECT_TRUE(window.LeerCodigo->isEnabled());
    EXPECT_TRUE(window.dbComponentes->isEnabled());
    ui::testing::grab_to_png(window, "client_clientes");

    // Enter in the name field, then in the day field; the day takes two digits only.
    window.eNombreBusc->setText(QStringLiteral("lupita"));
    // Lower case still finds "Lupita" in the middle of a name. The matches have visit days 3, 5
    // and 1, so the "0" then shown in the day field holds no day back.
    press(window.eNombreBusc, Qt::Key_Return);
    EXPECT_EQ(listed(window), (Ids{1, 2, 4}));
    EXPECT_EQ(window.eDiaVisita->text(), QStringLiteral("0"));
    window.eDiaVisita->clear();
    // Traced by character: "a" is refused, "3" taken, "x" refused, "4" taken, and "5" refused
    // because two digits are already there, which leaves "34".
    type(window.eDiaVisita, QStringLiteral("a3x45"));
    EXPECT_EQ(window.eDiaVisita->text(), QStringLiteral("34"));
    window.eDiaVisita->setText(QStringLiteral("3"));
    window.eNombreBusc->clear();
    // Key_Enter is the keypad key and Key_Return the main one; Qt gives them different codes, so
    // both need to work. With the name cleared, day 3 leaves customers 1 and 3.
    press(window.eDiaVisita, Qt::Key_Enter);
    EXPECT_EQ(listed(window), (Ids{1, 3}));
    // Arrows in a field move along the list and give it the focus.
    press(window.eDiaVisita, Qt::Key_Down);
    EXPECT_EQ(window.current_customer(), 3);
    // The panel follows the current row, and the status letter "C" of customer 3 is shown in
    // words, as "A" was for customer 1.
    EXPECT_EQ(window.panel_text("ESTATUS"), QStringLiteral("Suspensión de crédito"));
    EXPECT_EQ(window.panel_text("TELEFONO1"), QStringLiteral("33-3"));
    window.Anterior->click();
    EXPECT_EQ(window.current_customer(), 1);
    // Customer 1 is already the first row, so a further step back stays there and does not wrap
    // round to 3.
    window.Anterior->click();
    EXPECT_EQ(window.current_customer(), 1);
    // "Aplicar Filtro" keeps the day.
    window.eNombreBusc->setText(QStringLiteral("sol"));
    window.AplicarFiltro->click();
    EXPECT_EQ(listed(window), Ids{3});

    // The barcode's customer is current, not the first name that holds its name.
    reader->codes = {std::string("*C004*"), std::string("ZZ9"), std::nullopt};
    // The asterisks around the key are not part of it: "*C004*" finds the customer with key C004.
    // The list was narrowed to "sol" on day 3 and customer 4 is "Lupita" on day 1, so the reading
    // has to get past both filters.
    window.LeerCodigo->click();
    EXPECT_TRUE(messages.shown().empty()) << messages.last();
    EXPECT_EQ(window.eNombreBusc->text(), QStringLiteral("Lupita"));
    EXPECT_EQ(window.current_customer(), 4);
    // One reading so far, with the customers window itself handed over as the parent.
    EXPECT_EQ(reader->parents, std::vector<QWidget*>{&window});
    window.LeerCodigo->click();
    // A code that belongs to no customer and a reading that gives no code have separate messages,
    // and neither moves the current customer.
    EXPECT_EQ(messages.last(), key_not_found_message("ZZ9"));
    window.LeerCodigo->click();
    EXPECT_EQ(messages.last(), std::string(kCodeNotRead));
    EXPECT_EQ(window.current_customer(), 4);

    window.Inicio->click();
    EXPECT_FALSE(window.isVisible());
    // Closing must empty the list and end the transaction. The window object lives on and is shown
    // again below.
    EXPECT_TRUE(window.search.customers.is_empty());
    EXPECT_FALSE(window.transaction().is_active());

    // Without a reader the button is hidden; the "Nuevo" settings are compared exactly.
    context.barcode_reader.reset();
    context.values.settings.NuevoCliente = "s";
    context.values.settings.NuevoConsignatario = "N";
    // The reader and the settings are looked at on each showing, so the same window picks up the
    // changes made while it was closed.
    window.show();
    EXPECT_FALSE(is_shown(window.LeerCodigo));
    EXPECT_FALSE(is_shown(window.NuevoCliente));
    EXPECT_FALSE(is_shown(window.NuevoConsignatario));
    // The full list is back, customer 3 included, so the "Lupita" left in the name field by the
    // barcode does not outlive the closing.
    EXPECT_EQ(listed(window), (Ids{1, 2, 4, 3}));
    window.close();
}

TEST_F(CustomersWindowTest, NewVisitThroughItsGuardsAndTheCompulsoryBarcode) {
    // Gathers the customer of each visit opened and is not cleared between steps, so later checks
    // repeat the earlier ids.
    std::vector<std::int64_t> visits;
    context.AbreNuevaVisita = [&visits](QWidget&, std::int64_t customer) {
        visits.push_back(customer);
    };
    context.barcode_reader = reader;
    CustomersWindow window(context);
    window.show();
    // The button appears because AbreNuevaVisita is set; in the test above, where nothing sets it,
    // the button is hidden.
    EXPECT_TRUE(is_shown(window.NuevaVisita));

    // The month has not been synchronised: the guard refuses from the button and the list.
    window.NuevaVisita->click();
    EXPECT_EQ(messages.last(), std::string(kDeviceObsolete));
    messages.clear();
    press(window.dbComponentes, Qt::Key_Return);
    EXPECT_EQ(messages.last(), std::string(kDeviceObsolete));
    EXPECT_TRUE(visits.empty());

    const text::Date& day = context.values.FechaOperacion.date;
    // A row with the month and year of the operation date is what lets visits through from here
    // on. Both come from the context, so the test does not depend on the day it runs, and the
    // window need not be shown again for the row to count.
    execute(
        "INSERT INTO KXRUTA_SINCRONIZACIONES_MES (SINCRONIZACION_MES_ID, MES, ANIO) VALUES (1, " +
        std::to_string(day.month) + ", " + std::to_string(day.year) + ")");
    messages.clear();
    // One step down moves from customer 1 to 2. The click, the keypad Enter and the double click
    // below then each open a visit for customer 2, which gives {2, 2, 2}.
    window.Siguiente->click();
    window.NuevaVisita->click();
    press(window.dbComponentes, Qt::Key_Enter);
    // The signal is emitted directly with the current index, which avoids working out where the
    // row lies on the screen.
    emit window.dbComponentes->doubleClicked(window.dbComponentes->currentIndex());
    EXPECT_EQ(visits, (Ids{2, 2, 2}));
    EXPECT_TRUE(messages.shown().empty()) << messages.last();

    // An empty list: a message from the button, nothing from the list.
    window.eNombreBusc->setText(QStringLiteral("nadie"));
    window.AplicarFiltro->click();
    window.NuevaVisita->click();
    EXPECT_EQ(messages.last(), std::string(kWrongCustomer));
    messages.clear();
    press(window.dbComponentes, Qt::Key_Return);
    EXPECT_TRUE(messages.shown().empty());
    window.close();

    // The compulsory barcode disables the name field and the list.
    context.values.settings.ForzarEntradaLCB = "S";
    window.show();
    EXPECT_FALSE(window.eNombreBusc->isEnabled());
    EXPECT_FALSE(window.dbComponentes->isEnabled());
    // The refusal holds until a barcode has been read. Reading C003 makes customer 3 current, and
    // the same button then opens the visit.
    window.NuevaVisita->click();
    EXPECT_EQ(messages.last(), std::string(kBarcodeCompulsory));
    reader->codes = {std::string("C003")};
    window.LeerCodigo->click();
    window.NuevaVisita->click();
    EXPECT_EQ(visits, (Ids{2, 2, 2, 3}));
    window.close();
}

TEST_F(CustomersWindowTest, PanelReadAgainAfterTheVisitAndTheLists) {
    // No month row is inserted in this test, so without this setting the guard would refuse the
    // visit as in the test above.
    context.values.settings.InhabilitarIniOpeMensual = "S";
    // What the visit and the orders list commit in transactions of their own.
    context.AbreNuevaVisita = [this](QWidget&, std::int64_t customer) {
        const std::string id = std::to_string(customer);
        execute(
            "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, CLIENTE_ID, IMPORTE, ANTICIPO) "
            "VALUES (90, CURRENT_DATE, " +
            id + ", 75.00, 0)");
        execute("UPDATE KXRUTA_CLIENTES SET TELEFONO1 = '33-99' WHERE CLIENTE_ID = " + id);
    };
    context.customer_orders = [this](QWidget&, std::int64_t customer) {
        execute("UPDATE KXRUTA_CLIENTES SET CREDITO_DISPONIBLE = 2000 WHERE CLIENTE_ID = " +
                std::to_string(customer));
    };
    CustomersWindow window(context);
    window.show();
    window.eNombreBusc->setText(QStringLiteral("sol"));
    press(window.eNombreBusc, Qt::Key_Return);
    ASSERT_EQ(window.current_customer(), 3);
    EXPECT_EQ(window.panel_text("LIMITE_DISPONIBLE"), QStringLiteral("500.00"));

    // The callback changes the database while the click is still running, so the figures below are
    // right only if the panel is read again after it returns, with the filter and the current
    // customer kept.
    window.NuevaVisita->click();
    EXPECT_EQ(listed(window), Ids{3});  // the filter is kept
    EXPECT_EQ(window.current_customer(), 3);
    // The collection of 75.00 is added to the available credit: 500.00 + 75.00 = 575.00.
    EXPECT_EQ(window.panel_text("LIMITE_DISPONIBLE"), QStringLiteral("575.00"));
    EXPECT_EQ(window.panel_text("TELEFONO1"), QStringLiteral("33-99"));

    window.Pedidos->click();
    EXPECT_EQ(window.current_customer(), 3);
    EXPECT_EQ(window.panel_text("CREDITO_DISPONIBLE"), QStringLiteral("2000.00"));
    // The orders callback raised the credit to 2000.00 and the collection still counts, so the
    // limit becomes 2000.00 + 75.00 = 2075.00.
    EXPECT_EQ(window.panel_text("LIMITE_DISPONIBLE"), QStringLiteral("2075.00"));
    EXPECT_TRUE(messages.shown().empty()) << messages.last();
    window.close();
}

// The capture fields in the order Tab visits them, from the window's first field.
std::vector<std::string> tab_order(QWidget* first) {
    std::vector<std::string> names;
    QWidget* widget = first;
    do {
        // Qt's focus chain links widgets of every kind, so only the three kinds that capture data
        // are kept; buttons and labels would otherwise appear among the names.
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
            qobject_cast<QCheckBox*>(widget))
            names.push_back(widget->objectName().toStdString());
        // The chain is a ring, so the walk ends when it is back at the first widget. The test
        // comes after the body because the first widget would otherwise end the loop before being
        // counted.
        widget = widget->nextInFocusChain();
    } while (widget && widget != first);
    return names;
}

TEST_F(CustomersWindowTest, NewWindowsTabThroughTheirFieldsInTheFormsOrder) {
    CustomersWindow window(context);
    // Neither window is shown: the order is fixed by the time the windows exist, so the chain can
    // be read straight away.
    const NewCustomerWindow& added = window.new_customer_window();
    const NewConsigneeWindow& consignee = window.new_consignee_window();
    EXPECT_EQ(
        tab_order(added.NOMBRE),
        (std::vector<std::string>{"NOMBRE", "CONTACTO1", "RFC_CURP", "Ciudad", "COLONIA",
                                  "CODIGO_POSTAL", "NOMBRE_CALLE", "TELEFONO1", "NUM_EXTERIOR",
                                  "NUM_INTERIOR", "REFERENCIA", "CLAVE_CLIENTE"}));
    EXPECT_EQ(tab_order(consignee.NOMBRE_CONSIG),
              (std::vector<std::string>{"NOMBRE_CONSIG", "CONTACTO", "RFC_CURP",
                                        "USAR_PARA_FACTURAR", "USAR_PARA_ENVIOS", "Ciudad",
                                        "COLONIA", "CODIGO_POSTAL", "NOMBRE_CALLE", "TELEFONO1",
                                        "NUM_EXTERIOR", "NUM_INTERIOR", "REFERENCIA"}));
}

TEST_F(CustomersWindowTest, InputsTakeAtMostWhatTheirColumnsHold) {
    CustomersWindow window(context);
    const NewCustomerWindow& added = window.new_customer_window();
    const NewConsigneeWindow& consignee = window.new_consignee_window();
    // Pairs the limit of an input with the column it is stored in or searched against. Limits are
    // read from the live widgets, and the two kCiudEstPaisLength entries cover a text that is
    // composed and not typed.
    struct Input {
        int max_length;
        const char* table;
        const char* column;
        bool exact;  // a capture field holds the whole column; a search field may hold less
    };
    const auto c = "KXRUTA_CLIENTES";
    const auto d = "KXRUTA_DIRS_CLIENTES";
    const Input inputs[] = {
        {window.eNombreBusc->maxLength(), c, "NOMBRE", false},
        {added.NOMBRE->maxLength(), c, "NOMBRE", true},
        {added.CONTACTO1->maxLength(), c, "CONTACTO1", true},
        {added.RFC_CURP->maxLength(), c, "RFC_CURP", true},
        {added.COLONIA->maxLength(), c, "COLONIA", true},
        {added.CODIGO_POSTAL->maxLength(), c, "CODIGO_POSTAL", true},
        {added.NOMBRE_CALLE->maxLength(), c, "NOMBRE_CALLE", true},
        {added.TELEFONO1->maxLength(), c, "TELEFONO1", true},
        {added.NUM_EXTERIOR->maxLength(), c, "NUM_EXTERIOR", true},
        {added.NUM_INTERIOR->maxLength(), c, "NUM_INTERIOR", true},
        {added.REFERENCIA->maxLength(), c, "REFERENCIA", true},
        {added.CLAVE_CLIENTE->maxLength(), c, "CLAVE_CLIENTE", true},
        {static_cast<int>(kCiudEstPaisLength), c, "CIUD_EST_PAIS", true},
        {consignee.NOMBRE_CONSIG->maxLength(), d, "NOMBRE_CONSIG", true},
        {consignee.CONTACTO->maxLength(), d, "CONTACTO", true},
        {consignee.RFC_CURP->maxLength(), d, "RFC_CURP", true},
        {consignee.COLONIA->maxLength(), d, "COLONIA", true},
        {consignee.CODIGO_POSTAL->maxLength(), d, "CODIGO_POSTAL", true},
        {consignee.NOMBRE_CALLE->maxLength(), d, "NOMBRE_CALLE", true},
        {consignee.TELEFONO1->maxLength(), d, "TELEFONO1", true},
        {consignee.NUM_EXTERIOR->maxLength(), d, "NUM_EXTERIOR", true},
        {consignee.NUM_INTERIOR->maxLength(), d, "NUM_INTERIOR", true},
        {consignee.REFERENCIA->maxLength(), d, "REFERENCIA", true},
        {static_cast<int>(kCiudEstPaisLength), d, "CIUD_EST_PAIS", true},
    };
    for (const Input& input : inputs) {
        // The length comes from the test database itself, so widening or narrowing a column there
        // fails this test until the field follows.
        const std::int64_t column =
            testing::ClientFolder::column_length(context.database, input.table, input.column);
        // Stops here if no usable length came back, since the comparison below would then mean
        // nothing.
        ASSERT_GT(column, 0) << input.table << "." << input.column;
        if (input.exact)
            EXPECT_EQ(input.max_length, column) << input.table << "." << input.column;
        else
            EXPECT_LE(input.max_length, column) << input.table << "." << input.column;
    }
}

TEST_F(CustomersWindowTest, ACityOfLongNamesIsKeptCutToItsColumn) {
    // Each of the three names is 50 characters long. The city ends in "í", which takes two bytes
    // in UTF-8, so a cut counted in bytes gives a different result from one counted in characters.
    const std::string long_name(50, 'x');
    execute(
        "INSERT INTO KXRUTA_CIUDADES (CIUDAD_ID, ESTADO_ID, PAIS_ID, CIUDAD, ESTADO, PAIS) "
        "VALUES (21, 15, 2, '" +
        std::string(49, 'a') + "í', '" + long_name + "', '" + long_name + "')");
    CustomersWindow window(context);
    window.show();
    // The handler must be queued before the click below, because the click opens a modal window
    // and does not return until that window is closed.
    ui::testing::on_next_modal([](QWidget& w) {
        auto& added = dynamic_cast<NewCustomerWindow&>(w);
        added.NOMBRE->setText(QStringLiteral("Tienda Lejana"));
        added.NOMBRE_CALLE->setText(QStringLiteral("Hidalgo"));
        added.CLAVE_CLIENTE->setText(QStringLiteral("N002"));
        // "aaa…í, xxx…, xxx…", 154 characters
        added.Ciudad->setCurrentIndex(
            added.Ciudad->findText(QStringLiteral("aaa"), Qt::MatchStartsWith));
        added.Guardar->click();
        EXPECT_FALSE(added.isVisible());
        // A save that failed would leave the modal window open and the test waiting for ever, so
        // it is cancelled after the failure has been recorded.
        if (added.isVisible())
            added.Cancelar->click();
    });
    window.NuevoCliente->click();
    EXPECT_TRUE(messages.shown().empty()) << messages.last();
    // The kept text has exactly 100 characters: 50 for the city, 2 for the comma and space, and 48
    // of the 50 in the next name. Cut at 100 bytes it would hold only 47, because of the "í".
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_CLIENTES WHERE NOMBRE = 'Tienda Lejana' AND "
                    "CIUD_EST_PAIS = '" +
                    std::string(49, 'a') + "í, " + std::string(48, 'x') + "' AND CIUDAD_ID = 21"),
              1);
    window.close();
}

TEST_F(CustomersWindowTest, NewConsigneeMakesItsCustomerCurrentForTheRun) {
    CustomersWindow window(context);
    window.show();
    // The list runs 1, 2, 4, 3, so two steps from the first row arrive at customer 4.
    window.Siguiente->click();
    window.Siguiente->click();
    ASSERT_EQ(window.current_customer(), 4);

    // Saved: the address of customer 4.
    ui::testing::on_next_modal([this](QWidget& w) {
        auto& consignee = dynamic_cast<NewConsigneeWindow&>(w);
        EXPECT_EQ(consignee.windowTitle(), QStringLiteral("Nuevo Consignatario"));
        EXPECT_EQ(consignee.IdCliente, 4);
        // The single city of SetUp is offered but not chosen; index -1 means no selection.
        EXPECT_EQ(consignee.Ciudad->count(), 1);
        EXPECT_EQ(consignee.Ciudad->currentIndex(), -1);
        ui::testing::grab_to_png(consignee, "client_nuevo_consignatario");
        // The street is checked before the name: the empty form complains of the street, and with
        // the street filled in it complains of the name. Both refusals leave the window open.
        consignee.Guardar->click();
        EXPECT_EQ(messages.last(), std::string(kStreetRequired));
        consignee.NOMBRE_CALLE->setText(QStringLiteral("Juárez"));
        consignee.Guardar->click();
        EXPECT_EQ(messages.last(), std::string(kConsigneeNameRequired));
        EXPECT_TRUE(consignee.isVisible());
        consignee.NOMBRE_CONSIG->setText(QStringLiteral("Bodega"));
        consignee.NUM_EXTERIOR->setText(QStringLiteral("12"));
        consignee.USAR_PARA_FACTURAR->setChecked(true);
        consignee.Ciudad->setCurrentIndex(0);
        consignee.Guardar->click();
    });
    window.NuevoConsignatario->click();
    // CALLE is put together from the street and the outer number, here with two spaces between
    // them. A ticked box is stored as 'S' and one left alone as 'N', and index 0 of the cities is
    // id 20.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_DIRS_CLIENTES WHERE CLIENTE_ID = 4 AND "
                    "NOMBRE_CONSIG = 'Bodega' AND CALLE = 'Juárez  12 ' AND "
                    "USAR_PARA_FACTURAR = 'S' AND USAR_PARA_ENVIOS = 'N' AND CIUDAD_ID = 20 AND "
                    "ES_NUEVO = 'S'"),
              1);
    EXPECT_EQ(window.search.IdClienteUbicar, 4);
    EXPECT_EQ(window.current_customer(), 4);
    EXPECT_EQ(window.eNombreBusc->text(), QStringLiteral("Lupita"));
    // The name is put in the field without being applied as a filter: "Lupita" would leave only
    // three of the four customers.
    EXPECT_EQ(listed(window).size(), 4u);

    // Every later showing of the run: customer 4 again; cancelling another customer's address
    // hands that customer back.
    window.close();
    window.show();
    EXPECT_EQ(window.current_customer(), 4);
    window.Anterior->click();
    ASSERT_EQ(window.current_customer(), 2);
    ui::testing::on_next_modal([](QWidget& w) {
        auto& consignee = dynamic_cast<NewConsigneeWindow&>(w);
        consignee.NOMBRE_CONSIG->setText(QStringLiteral("Descartado"));
        consignee.Cancelar->click();
    });
    window.NuevoConsignatario->click();
    // Cancelling moves the remembered customer from 4 to 2 just as saving would, although no
    // address is added.
    EXPECT_EQ(window.search.IdClienteUbicar, 2);
    EXPECT_EQ(window.current_customer(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_DIRS_CLIENTES"), 1);
    window.close();
}

TEST_F(CustomersWindowTest, NewCustomerSavedOrCancelled) {
    CustomersWindow window(context);
    window.show();
    ui::testing::on_next_modal([this](QWidget& w) {
        auto& added = dynamic_cast<NewCustomerWindow&>(w);
        EXPECT_EQ(added.windowTitle(), QStringLiteral("Nuevo Cliente"));
        EXPECT_TRUE(added.isMaximized());
        ui::testing::grab_to_png(added, "client_nuevo_cliente");
        added.NOMBRE_CALLE->setText(QStringLiteral("Hidalgo"));
        // With only the street filled in, the key is asked for before the name. C001 already
        // belongs to customer 1, but that is not reported while the name is still empty.
        added.Guardar->click();
        EXPECT_EQ(messages.last(), std::string(kCustomerKeyRequired));
        added.CLAVE_CLIENTE->setText(QStringLiteral("C001"));
        added.Guardar->click();
        EXPECT_EQ(messages.last(), std::string(kCustomerNameRequired));
        // Another customer's name: its message, not the database's, and the focus on it.
        added.NOMBRE->setText(QStringLiteral("Lupita"));
        // The focus is moved away from the name first, so that finding it there after the refusal
        // proves that the save put it back.
        added.CLAVE_CLIENTE->setFocus();
        messages.clear();
        // Name and key are both taken at this point, and the name is reported first. The messages
        // were cleared so that the whole list can be compared, which shows that nothing else was
        // said.
        added.Guardar->click();
        EXPECT_EQ(messages.texts(), std::vector<std::string>{std::string(kCustomerNameExists)});
        EXPECT_EQ(messages.shown().front().kind, ui::MessageKind::Information);
        EXPECT_EQ(added.focusWidget(), added.NOMBRE);
        added.NOMBRE->setText(QStringLiteral("Tienda Nueva"));
        added.Guardar->click();
        EXPECT_EQ(messages.last(), std::string(kCustomerKeyExists));
        EXPECT_TRUE(added.isVisible());
        added.CLAVE_CLIENTE->setText(QStringLiteral("N001"));
        added.Guardar->click();
    });
    window.NuevoCliente->click();
    // No city was chosen, and the row holds 0 for it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_CLIENTES WHERE NOMBRE = 'Tienda Nueva' AND "
                    "ES_NUEVO = 'S' AND CLAVE_CLIENTE = 'N001' AND CIUDAD_ID = 0"),
              1);
    EXPECT_EQ(listed(window).size(), 5u);

    ui::testing::on_next_modal([](QWidget& w) {
        auto& added = dynamic_cast<NewCustomerWindow&>(w);
        // The fields start empty although the showing before filled them. Closing the window then
        // acts as a cancel: the count stays at 5.
        EXPECT_TRUE(added.NOMBRE->text().isEmpty());
        added.NOMBRE->setText(QStringLiteral("Descartado"));
        added.close();
    });
    window.NuevoCliente->click();
    EXPECT_EQ(count("SELECT COUNT(*) FROM KXRUTA_CLIENTES"), 5);
    EXPECT_EQ(listed(window).size(), 5u);
    window.close();
}

}  // namespace
}  // namespace velmor::client
