/*
 * Tests the client's main window as a user drives it: a fixture makes a database and settings in a
 * folder, starts the client context on them and builds the window, and each test then shows it and
 * works its controls. Dialogs are answered by handlers queued before the click or call that opens
 * them, because a modal window holds up its caller until it closes. Messages and questions go to a
 * recorder, whose texts and preset answers the tests check. State is read back from three places:
 * the widgets, the shared context and the database.
 */
#include "client/shell/ui/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "client/app/menu_windows.h"
#include "client/collections/ui/collection_window.h"
#include "client/collections/ui/collections_window.h"
#include "client/device.h"
#include "client/reports/tickets.h"
#include "client/sales/ui/lists/list_windows.h"
#include "client/shell/device_settings.h"
#include "client/shell/menu.h"
#include "client/shell/startup.h"
#include "client/shell/tests/client_fixture.h"
#include "client/shell/ui/authorization_window.h"
#include "client/shell/ui/customers_window.h"
#include "client/shell/ui/new_consignee_window.h"
#include "client/shell/ui/new_customer_window.h"
#include "client/shell/ui/operation_date_window.h"
#include "client/shell/ui/visits_window.h"
#include "client/visit/ui/visit_program.h"
#include "client/visit/ui/visit_window.h"
#include "platform/report/report_windows.h"
#include "platform/ui/messages.h"
#include "platform/ui/screen_fit.h"
#include "platform/ui/testing/window_test.h"

namespace velmor::client {
namespace {

using testing::ClientFolder;
using testing::kKey;

// Members are destroyed in reverse order, so the window goes before the rows and the context it
// was built on. The test framework makes a new fixture for each test, so no state passes between
// them.
class MainWindowTest : public ::testing::Test {
  protected:
    // The order matters: database and settings must be in the folder before CreaPrincipal reads
    // it, and the context must be filled before the window is built on it. The window is not shown
    // here, so a test can still change the database or the context first.
    void start(const testing::Keys& settings) {
        folder.create_database(true);
        folder.write_settings(settings);
        const StepResult created = CreaPrincipal(context, folder.path(), kKey);
        // The streamed text is evaluated only when the assertion fails, so an empty list of
        // notices does no harm on success.
        ASSERT_FALSE(created.fatal) << created.notices.front().text;
        // Copied into a member so that the rows last as long as the window built from them.
        rows.assign(menu_windows().begin(), menu_windows().end());
        window = std::make_unique<MainWindow>(context, rows);
    }
    // Searches the whole widget tree by object name and gives null when no such button was made.
    QToolButton* button(const char* name) {
        return window->findChild<QToolButton*>(QString::fromUtf8(name));
    }
    // Maps button name to shown or not. A button the window never made is left out of the map, so
    // comparing with a full expected map also catches a missing one.
    std::map<std::string, bool> shown() {
        std::map<std::string, bool> result;
        for (const MenuEntry& entry : kMenuEntries) {
            // isHidden() tells whether the button itself was hidden, whatever the state of its
            // parents; isVisible() would also be false while the main window is not on screen.
            if (auto* b = button(std::string(entry.button).c_str()))
                result[std::string(entry.button)] = !b->isHidden();
        }
        return result;
    }
    void execute(std::string_view sql) { ClientFolder::execute(context.database, sql); }
    // Chooses a day in the operation-date window the date button opens: "Inicio", or Enter on
    // the calendar.
    void choose_operation_date(QDate day, bool by_enter = false) {
        // Queued before the click below, which does not return until the date window has closed.
        // The values are captured by copy, so the handler depends on no local variable.
        ui::testing::on_next_modal([day, by_enter](QWidget& w) {
            auto& dates = dynamic_cast<OperationDateWindow&>(w);
            dates.calendar->setSelectedDate(day);
            if (!by_enter) {
                dates.Inicio->click();
                return;
            }
            // The calendar shows its days in an inner table view, and that view takes the keys;
            // Enter sent to the calendar itself would not follow the path of a real key press.
            QWidget* days = dates.calendar->findChild<QTableView*>();
            ASSERT_NE(days, nullptr);
            days->setFocus();
            QTest::keyClick(days, Qt::Key_Return);
        });
        button("Image7")->click();
    }

    // Declared first and so destroyed last: it is still there for a message raised while the
    // window or the context is torn down.
    ui::MessageRecorder messages;
    ClientFolder folder;
    ClientContext context;
    std::vector<MenuWindowRow> rows;
    std::unique_ptr<MainWindow> window;
};

// Checks the first showing as a whole, then that the menu follows a change of agent made through
// the window and through the context.
TEST_F(MainWindowTest, StartsWithTheAgentsMenuTheDateAndTheDevice) {
    start({{"ClaveAgente", "A01"}, {"ActivarDepositos", "S"}});
    // Stored after the window was built but before it is shown, so the "07" expected below cannot
    // have been read by the constructor.
    GuardaIdentificador(context.database, "07");
    window->show();
    // -1 means the program has not ended; a failed start-up would leave an exit code here.
    EXPECT_EQ(window->ended_code(), -1);
    EXPECT_TRUE(messages.shown().empty()) << messages.last();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Módulo Velmor Ruta V3.02.00"));
    EXPECT_EQ(window->lblAgente->text(), QStringLiteral("Agente: A01"));
    // The expected day comes from the database server's clock, as the operation date does, not
    // from the local clock.
    const std::string today = text::format_ddmmyyyy(server_now(context.database).date);
    EXPECT_EQ(window->lblFechaOperacion->text().toStdString(), "Fecha de operación: " + today);
    EXPECT_EQ(window->dbIdentificador->text(), QStringLiteral("07"));
    EXPECT_TRUE(window->dbIdentificador->isReadOnly());
    // The serial depends on the machine the test runs on, so it is worked out with the same
    // function, from the hardware numbers, the identifier and the key, instead of being written as
    // a constant.
    EXPECT_EQ(window->dbeNoSerie->text().toStdString(),
              kept_serial(read_hardware_numbers(), "07", kKey));
    EXPECT_FALSE(window->cbImpresora->isEnabled());
    // Index -1 is a combo box with nothing selected: no printer is chosen at the start.
    EXPECT_EQ(window->cbImpresora->currentIndex(), -1);
    EXPECT_EQ(window->statusBar()->currentMessage().toStdString(), context.database.name());
    // The change and save buttons take turns: save appears only once a supervisor has authorised
    // the change.
    EXPECT_FALSE(window->change_device_button->isHidden());
    EXPECT_TRUE(window->save_device_button->isHidden());
    // Every window of the menu is there; the deposits with their flag.
    EXPECT_EQ(shown(), (std::map<std::string, bool>{{"Image7", true},
                                                    {"Image2", true},
                                                    {"fcImageBtn6", true},
                                                    {"Image3", true},
                                                    {"Image4", true},
                                                    {"Image6", true},
                                                    {"fcImageBtn1", true},
                                                    {"Image5", true},
                                                    {"fcImageBtn2", true},
                                                    {"fcImageBtn3", true}}));
    ui::testing::grab_to_png(*window, "client_principal");

    // An empty agent key hides the agent's buttons.
    window->ActualizaMenuAgente("", true);
    EXPECT_EQ(window->lblAgente->text(), QStringLiteral("Agente: "));
    EXPECT_TRUE(button("Image6")->isHidden());
    // The operation date does not depend on an agent, so its button stays when the others go.
    EXPECT_FALSE(button("Image7")->isHidden());
    // The new key is also written to the shared settings, so other windows see the same agent as
    // the label.
    EXPECT_EQ(context.values.settings.ClaveAgente, "");
    // The synchronisation window reaches it through the context.
    context.ActualizaMenuAgente("A02", false);
    EXPECT_EQ(window->lblAgente->text(), QStringLiteral("Agente: A02"));
    EXPECT_FALSE(button("Image6")->isHidden());
}

// The guard wants a series of type P and one of type C. Without them the click gives a message and
// opens nothing; once both rows exist the same click opens the window, with no restart in between.
TEST_F(MainWindowTest, GuardedButtonOpensItsWindowOnlyWithBothSeries) {
    start({{"ClaveAgente", "A01"}});
    window->show();
    button("Image6")->click();
    // No handler is queued for this click, so it must end in the message alone.
    EXPECT_EQ(messages.texts(), std::vector<std::string>{std::string(kMissingOrderSeries)});
    execute("INSERT INTO KXRUTA_FOLIO (SERIE, CONSECUTIVO, TIPO) VALUES ('PA', 0, 'P')");
    execute("INSERT INTO KXRUTA_FOLIO (SERIE, CONSECUTIVO, TIPO) VALUES ('CA', 0, 'C')");
    // Cleared so that the later check for no messages covers only the second click.
    messages.clear();
    QString opened;
    ui::testing::on_next_modal([&opened](QWidget& w) {
        // The name is copied out while the window is open and checked after the click has
        // returned.
        opened = w.objectName();
        static_cast<QDialog&>(w).reject();
    });
    button("Image6")->click();
    EXPECT_EQ(opened, QStringLiteral("TfmVisitas"));
    EXPECT_TRUE(messages.shown().empty());

    // "Clientes" has the same guard and opens the customers window.
    ui::testing::on_next_modal([&opened](QWidget& w) {
        opened = w.objectName();
        static_cast<QDialog&>(w).reject();
    });
    button("Image2")->click();
    EXPECT_EQ(opened, QStringLiteral("TfmClientes"));
    EXPECT_TRUE(messages.shown().empty()) << messages.last();
}

// Keyboard presses need real focus, and a widget holds the application's focus only while its
// window is active. Hence the waits for activation before each key.
TEST_F(MainWindowTest, EnterOnAFocusedButtonPressesIt) {
    start({{"ClaveAgente", "A01"}});
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QString opened;
    ui::testing::on_next_modal([&opened](QWidget& w) {
        opened = w.objectName();
        // Accepting the date closes the window; without this the key press below would never
        // return.
        dynamic_cast<OperationDateWindow&>(w).Inicio->click();
    });
    button("Image7")->setFocus();
    // Checked first so that a lost focus fails here, and not as a key that seems to do nothing.
    ASSERT_EQ(QApplication::focusWidget(), button("Image7"));
    QTest::keyClick(button("Image7"), Qt::Key_Return);
    EXPECT_EQ(opened, QStringLiteral("TfmFechaOperacion"));

    // "Salir" asks first; No keeps the program.
    messages.answer(false);
    // The date window took the activation, so the main window has to win it back before "Salir"
    // can be focused.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The focus the closed window hands back has landed before "Salir" takes it.
    QApplication::processEvents();
    window->exit_button->setFocus();
    // Focus may move only after further events are handled, so this waits for it instead of
    // testing once.
    ASSERT_TRUE(ui::testing::wait_until(
        [this] { return QApplication::focusWidget() == window->exit_button; }));
    // Key_Enter is the keypad's key, while the date button above got Key_Return: between them both
    // keys are covered.
    QTest::keyClick(window->exit_button, Qt::Key_Enter);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{std::string(kExitQuestion)});
    EXPECT_TRUE(window->isVisible());
}

// The expected length is read from the table's definition, so changing the column's width needs no
// new number here. A longer identifier would not fit when saved.
TEST_F(MainWindowTest, IdentifierTakesAtMostWhatItsColumnHolds) {
    start({{"ClaveAgente", "A01"}});
    EXPECT_EQ(window->dbIdentificador->maxLength(),
              ClientFolder::column_length(context.database, "KXRUTA_CONFIG", "VALOR"));
}

// "Clientes" is offered only while the operation date is today and an agent is set. The test moves
// the date away and back, then repeats it without an agent to show that the two conditions are
// independent.
TEST_F(MainWindowTest, AnotherOperationDateHidesClientesUntilTodayIsChosenAgain) {
    start({{"ClaveAgente", "A01"}, {"ActivarDepositos", "S"}});
    window->show();
    EXPECT_FALSE(button("Image2")->isHidden());
    const text::Date today = server_now(context.database).date;
    // Converted to QDate for its calendar arithmetic: addMonths(1) keeps to valid days, so 31
    // January gives 28 or 29 February, and the result is never today.
    const QDate q_today(today.year, today.month, today.day);

    EXPECT_TRUE(window->lblAvisoClientes->isHidden());

    choose_operation_date(q_today.addMonths(1), /*by_enter=*/true);
    // The menu keeps its window after closing it, so it can still be asked whether it is visible.
    EXPECT_FALSE(window->menu_window("Image7")->window().isVisible());
    EXPECT_TRUE(button("Image2")->isHidden());
    // Visits stay available on another date; only "Clientes" depends on today.
    EXPECT_FALSE(button("Image6")->isHidden());
    // The agent is told why, and how to have the button back.
    EXPECT_FALSE(window->lblAvisoClientes->isHidden());
    EXPECT_EQ(window->lblAvisoClientes->text().toStdString(), kClientesOtherDateNote);
    ui::testing::grab_to_png(*window, "client_principal_otra_fecha");
    // The label must show the chosen day in the same format as the start-up date, so the expected
    // text is built from the same q_today.addMonths(1).
    EXPECT_EQ(
        window->lblFechaOperacion->text().toStdString(),
        "Fecha de operación: " + text::format_ddmmyyyy(text::Date{q_today.addMonths(1).year(),
                                                                  q_today.addMonths(1).month(),
                                                                  q_today.addMonths(1).day()}));

    // Today is chosen with the "Inicio" button this time, so both ways of accepting a date are
    // exercised.
    choose_operation_date(q_today);
    EXPECT_FALSE(button("Image2")->isHidden());
    EXPECT_TRUE(window->lblAvisoClientes->isHidden());

    // Without an agent key the date does not bring Clientes back, and the date is not why.
    window->ActualizaMenuAgente("", true);
    choose_operation_date(q_today);
    EXPECT_TRUE(button("Image2")->isHidden());
    // Yesterday is another date too, but with no agent the button would be hidden anyway, so the
    // note about the date must stay hidden.
    choose_operation_date(q_today.addDays(-1));
    EXPECT_TRUE(window->lblAvisoClientes->isHidden());
    EXPECT_TRUE(messages.shown().empty()) << messages.last();
}

// Follows the report centre from its menu item to the list of templates, and checks that it works
// on the client's own database.
TEST_F(MainWindowTest, ReportCentreItemOpensTheClientsTemplates) {
    start({{"ClaveAgente", ""}});  // offered with or without an agent
    window->show();
    // The templates the client prints, in the "Reportes" folder beside it.
    const std::filesystem::path reports = folder.path() / "Reportes";
    // The folder must exist before the copies, since copy_file creates no directories.
    std::filesystem::create_directories(reports);
    for (const std::string_view name :
         {kTicketPedido, kTicketCotizacion, kTicketCobro, kLiquidacionCobranza}) {
        // The constants hold names without an extension; the same file name serves for source and
        // target.
        const std::string file = std::string(name) + ".vrep";
        std::filesystem::copy_file(std::filesystem::path(VELMOR_CLIENT_TEMPLATES) / file,
                                   reports / file);
    }
    // The item of the menu bar's "Reportes" menu.
    QAction* item = nullptr;
    // The menu is found by its visible text and the item in it by object name; a hidden menu with
    // the same text is passed over.
    for (QAction* menu : window->menuBar()->actions()) {
        if (menu->isVisible() && menu->text() == QStringLiteral("Reportes") && menu->menu())
            item = menu->menu()->findChild<QAction*>(QStringLiteral("ReportCentre"));
    }
    // An assertion, because the item is dereferenced on the next lines.
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->text(), QStringLiteral("Centro de reportes"));

    std::vector<std::string> listed;
    std::string description;
    // Capturing by reference is sound here: the handler runs inside trigger() below, while these
    // locals are alive.
    ui::testing::on_next_modal([&](QWidget& w) {
        auto* centre = dynamic_cast<report::ReportCentreWindow*>(&w);
        // Inside the handler an assertion leaves only the handler, so the checks after trigger()
        // still run and report the empty list.
        ASSERT_NE(centre, nullptr);
        EXPECT_EQ(centre->windowTitle(), QStringLiteral("Reportes"));
        for (int i = 0; i < centre->list().count(); ++i)
            listed.push_back(centre->list().item(i)->text().toStdString());
        // An exact match, since a looser one could also pick up names that merely contain this
        // text.
        const auto tickets =
            centre->list().findItems(QStringLiteral("TicketPedido.vrep"), Qt::MatchExactly);
        if (!tickets.isEmpty())
            tickets.front()->setSelected(true);
        // Read after the selection, because the description shown is that of the selected
        // template.
        description = centre->description().toPlainText().toStdString();
        EXPECT_TRUE(centre->modify_button().isEnabled());
        // Compares addresses: the centre must use the context's own database object, not a second
        // connection.
        EXPECT_EQ(centre->centre().database(), &context.database);
        ui::testing::grab_to_png(w, "client_centro_reportes");
        centre->reject();
    });
    item->trigger();
    // Expected in alphabetical order, which is not the order the loop above copied them in.
    EXPECT_EQ(listed, (std::vector<std::string>{"LiquidacionCobranzaC.vrep", "TicketCobro.vrep",
                                                "TicketCotizacion.vrep", "TicketPedido.vrep"}));
    EXPECT_FALSE(description.empty());
    EXPECT_TRUE(messages.shown().empty()) << messages.last();
}

// A reader that answers every request with no code, so a context can have a reader without a
// camera.
class NoCodes : public BarcodeReader {
  public:
    std::optional<std::string> read(QWidget&) override { return std::nullopt; }
};

// Run on the screens of tests/data (the test entries named after them): every button of the
// shell's toolbars in sight and every window within the screen, as the start-up fits them.
TEST_F(MainWindowTest, ToolbarsAndWindowsFitTheScreen) {
    // The screen size is fixed by the environment before the program starts, so the test measures
    // it and skips on sizes it has no expectations for.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1280, 800) && screen != QSize(1024, 768))
        GTEST_SKIP() << "screen of " << screen.width() << "x" << screen.height();
    // Goes into the picture names, so runs at 1280x800 and 1024x768 do not overwrite each other:
    // client_visitas_1024x768, for instance.
    const std::string size = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
    // Every button the windows can show.
    context.AbreNuevaVisita = [](QWidget&, std::int64_t) {};
    // The openers and the reader are set before start(), so they are in the context when the
    // windows are built on it.
    install_customer_openers(context);
    context.barcode_reader = std::make_shared<NoCodes>();
    start({{"ClaveAgente", "A01"},
           {"ActivarDepositos", "S"},
           {"NuevoCliente", "S"},
           {"NuevoConsignatario", "S"}});
    window->show();
    ASSERT_EQ(window->ended_code(), -1);

    // A cast to a reference throws if the menu holds another type, which fails the test at once.
    // This window also owns the two entry windows measured below.
    auto& clientes = dynamic_cast<CustomersWindow&>(window->menu_window("Image2")->window());
    struct Shown {
        QWidget* window;
        const char* grab;
    };
    const Shown windows[] = {
        {window.get(), "client_principal"},
        {&clientes, "client_clientes"},
        {&clientes.new_customer_window(), "client_nuevo_cliente"},
        {&clientes.new_consignee_window(), "client_nuevo_consignatario"},
        {&window->menu_window("Image7")->window(), "client_fecha_operacion"},
        {&window->menu_window("Image6")->window(), "client_visitas"},
    };
    // The free area leaves out what the desktop reserves for panels, so it can be smaller than the
    // screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Shown& shown : windows) {
        QWidget& w = *shown.window;
        // Shown before measuring, as the layout and the maximised state are settled by showing.
        w.show();
        ui::testing::grab_to_png(w, std::string(shown.grab) + "_" + size);
        const std::string name = w.objectName().toStdString();
        // Compared with an empty list instead of a count, so a failure prints which actions did
        // not fit.
        EXPECT_EQ(ui::testing::hidden_toolbar_actions(w), std::vector<std::string>{}) << name;
        // Maximised to the screen's free area (where a desktop puts it is the desktop's).
        EXPECT_TRUE(w.isMaximized()) << name;
        EXPECT_LE(w.frameGeometry().width(), area.width()) << name;
        EXPECT_LE(w.frameGeometry().height(), area.height()) << name;
        // Nothing of the window is cut: its layout needs no more than the screen gives.
        const QSize needed = w.minimumSizeHint();
        EXPECT_LE(needed.width(), area.width()) << name;
        EXPECT_LE(needed.height(), area.height()) << name;
        // The main window stays up while the others are shown in turn; each of those is hidden
        // again so that it does not cover the next.
        if (&w != window.get())
            w.hide();
    }
    // A screen of 768 pixels shortens the windows by the taskbar's height: under a desktop
    // panel of 40 pixels they still need no more.
    constexpr int kPanel = 40;
    // The size hint comes from the layout, so windows hidden by the loop above can be measured
    // without showing them again.
    for (const Shown& shown : windows)
        EXPECT_LE(shown.window->minimumSizeHint().height(),
                  ui::fitted_height(screen.height(), area.height(), kPanel))
            << shown.window->objectName().toStdString();
    EXPECT_TRUE(messages.shown().empty()) << messages.last();
}

// The question guards both ways out, the exit button and the window's own close. No must leave the
// database attached; Yes must detach it.
TEST_F(MainWindowTest, ExitQuestion) {
    start({{"ClaveAgente", "A01"}});
    window->show();
    messages.answer(false);
    window->exit_button->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(context.database.is_attached());
    messages.answer(true);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(context.database.is_attached());
    // Two identical questions: the first from the button, the second from close().
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{std::string(kExitQuestion), std::string(kExitQuestion)}));
}

// Does not use start(), because the upgrade steps have to be replaced between CreaPrincipal and
// the building of the window.
TEST_F(MainWindowTest, FailingUpgradeStepEndsTheProgram) {
    folder.create_database();
    folder.write_settings({{"ClaveAgente", "A01"}});
    ASSERT_FALSE(CreaPrincipal(context, folder.path(), kKey).fatal);
    std::vector<UpgradeStep> steps(upgrade_steps().begin(), upgrade_steps().end());
    // The step's own statements come first and the drop of a table that does not exist comes last,
    // so the step fails at its end. The text is a named local so that it outlives the step that
    // refers to it.
    const std::string failing = std::string(steps[0].script) + "\nDROP TABLE NO_EXISTE;\n";
    steps[0].script = failing;
    context.steps = steps;
    MainWindow principal(context, menu_windows());
    int ended = -1;
    // Connected before show(), since the upgrade runs while the window is being shown and the
    // signal would otherwise be missed.
    QObject::connect(&principal, &MainWindow::program_ended, [&ended](int code) { ended = code; });
    principal.show();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(principal.ended_code(), 1);
    // Two messages in order: which step failed, then that the upgrade as a whole did.
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{
                  "Error al actualizar al Paso 1. Verifique que no haya usuarios conectados y "
                  "vuelva a intentarlo.",
                  std::string(kUpgradeFailed)}));
    principal.close();  // no question once the program ends
    EXPECT_EQ(messages.shown().size(), 2u);
}

// Needs a server, because only a server can check the supervisor's password; without the two
// environment variables it is skipped.
TEST_F(MainWindowTest, IdentifierAndPrinterAfterTheSupervisorsPassword) {
    const char* server = std::getenv("VELMOR_FB_SERVER");
    const char* password = std::getenv("VELMOR_FB_PASSWORD");
    if (!server || !password)
        GTEST_SKIP() << "no loopback Firebird server";
    start({{"ClaveAgente", "A01"}});
    // For a database name without a host the password is checked on this host: "localhost" would
    // give "localhost:service_mgr".
    context.verifier_host = server;
    window->show();

    // Cancelled: nothing may be changed.
    ui::testing::on_next_modal(
        [](QWidget& w) { dynamic_cast<AuthorizationWindow&>(w).btnCancelar->click(); });
    window->change_device_button->click();
    EXPECT_TRUE(window->dbIdentificador->isReadOnly());
    EXPECT_TRUE(window->save_device_button->isHidden());

    const std::string pass = password;
    ui::testing::on_next_modal([pass](QWidget& w) {
        auto& authorization = dynamic_cast<AuthorizationWindow&>(w);
        authorization.EditContrasenia->setText(QString::fromStdString(pass));
        authorization.btnAceptar->click();
    });
    window->change_device_button->click();
    // The granted authorisation is recorded in the shared values as well as in the state of the
    // buttons.
    EXPECT_EQ(context.values.Autorizado, "S");
    EXPECT_FALSE(window->save_device_button->isHidden());
    EXPECT_TRUE(window->change_device_button->isHidden());
    EXPECT_TRUE(window->cbImpresora->isEnabled());
    EXPECT_FALSE(window->dbIdentificador->isReadOnly());

    // No installed printer is chosen: the identifier is saved, the save button stays.
    window->dbIdentificador->setText(QStringLiteral("12"));
    window->save_device_button->click();
    // The printer is refused after the identifier has been stored, so one click leaves the
    // identifier saved and locked again, and the printer still open to change.
    EXPECT_EQ(messages.texts(), std::vector<std::string>{std::string(kInvalidPrinter)});
    // Read back from the database, which shows that the value was stored and not merely left in
    // the field.
    EXPECT_EQ(CargaIdentificador(context.database), "12");
    EXPECT_EQ(window->dbIdentificador->text(), QStringLiteral("12"));
    EXPECT_TRUE(window->dbIdentificador->isReadOnly());
    EXPECT_FALSE(window->save_device_button->isHidden());
    EXPECT_TRUE(window->cbImpresora->isEnabled());
}

// The visit hub's collection and lists: each opens for the visit's customer and visit, in the
// visit's mode.
TEST_F(MainWindowTest, TheVisitOpensItsCollectionAndListsOnTheVisit) {
    start({{"ClaveAgente", "A01"}});
    visit::VisitWindows windows(context);
    install_visit_openers(context, windows);
    // The visit context carries this transaction together with customer 5 and visit 9; the two
    // numbers differ so that swapped arguments would show.
    db::Transaction tr(context.database);
    const visit::VisitContext v{tr, 5, 9};

    ui::testing::on_next_modal([](QWidget& w) {
        auto& list = dynamic_cast<sales::OrdersWindow&>(w);
        EXPECT_EQ(list.Modo, sales::DocumentList::Mode::Visit);
        EXPECT_EQ(list.IdCliente, 5);
        EXPECT_EQ(list.IdVisita, 9);
        // Visit mode offers the button for changing the visit, so it must not be hidden here.
        EXPECT_FALSE(list.ModificarVisita->isHidden());
        list.close();
    });
    windows.pedidos_visita(windows.hub(), v);

    ui::testing::on_next_modal([](QWidget& w) {
        auto& list = dynamic_cast<collections::CollectionsWindow&>(w);
        EXPECT_EQ(list.IdCliente, 5);
        EXPECT_EQ(list.IdVisita, 9);
        list.close();
    });
    windows.cobros_visita(windows.hub(), v);

    // The quotes are opened through the hub itself, which takes the customer and visit from its
    // own fields, so they are set first.
    visit::VisitHub& hub = windows.hub().hub();
    hub.IdCliente = 5;
    hub.IdVisita = 9;
    ui::testing::on_next_modal([](QWidget& w) {
        auto& list = dynamic_cast<sales::QuotesWindow&>(w);
        EXPECT_EQ(list.Modo, sales::DocumentList::Mode::Visit);
        EXPECT_EQ(list.IdVisita, 9);
        // Called on the list but meant for the hub: the check after the window closes shows that
        // the call reached it.
        list.deshabilita_cancelar();
        list.close();
    });
    // The button must be enabled beforehand, or finding it disabled afterwards would prove
    // nothing.
    ASSERT_TRUE(hub.cancelar_enabled());
    hub.windows.cotizaciones(hub);
    EXPECT_FALSE(hub.cancelar_enabled());
    // Checks only that an opener was installed; it is not run here.
    EXPECT_TRUE(static_cast<bool>(windows.cobro));
}

}  // namespace
}  // namespace velmor::client
