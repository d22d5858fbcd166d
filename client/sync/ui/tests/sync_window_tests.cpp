// The synchronisation window offscreen, against the real server on loopback: a run off the UI
// thread, one run at a time, boxes and program values on the UI thread, the first-load question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QtTest/QTest>

#include "client/cipher/cipher.h"
#include "client/sync/tests/sync_support.h"
#include "client/sync/ui/sync_menu.h"
#include "client/sync/ui/sync_window.h"
#include "platform/files/files.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/window_test.h"
#include "testing/server.h"

namespace velmor::sync {
namespace {

using namespace testing;

// The main window's side: every call must arrive on the UI thread.
class UiThreadHooks : public ProgramHooks {
  public:
    // Leaves an entry such as "A1/S", the key and then S or N for deposits, and then calls
    // during_run. The run is still in progress at that point, so a test can look at the window
    // from inside it.
    void ActualizaMenuAgente(const std::string& clave, bool deposits) override {
        check();
        menus.push_back(clave + (deposits ? "/S" : "/N"));
        if (during_run)
            during_run();
    }
    void SetAutCobros(const std::string& v) override {
        check();
        aut_cobros = v;
    }
    void SetActivarDepositos(const std::string& v) override {
        check();
        activar = v;
    }
    // Records the fact instead of asserting, and nothing resets the flag, so one call on the wrong
    // thread among several still shows when the test looks at it after the run.
    void check() {
        if (QThread::currentThread() != qApp->thread())
            off_thread = true;
    }
    std::vector<std::string> menus;
    std::string aut_cobros, activar;
    bool off_thread = false;
    std::function<void()> during_run;
};

class SincroCatWindow : public ::testing::Test {
  protected:
    // One server serves the whole suite, so what a run leaves on it is still there for the tests
    // that follow.
    static void SetUpTestSuite() {
        server_ = std::make_unique<testkit::ServerHarness>(testkit::ServerOptions{
            .tag = "sync-ui", .demo = erp::DemoSize{}.set_articles(20).set_customers(4)});
    }
    static void TearDownTestSuite() { server_.reset(); }
    // The order matters: the settings file needs the port of the running server, and
    // values.settings is read back from that file. All of it must be ready before a run starts,
    // since the run reads the values then.
    void SetUp() override {
        files::set_program_dir(local.folder());
        ::setenv("VELMOR_REGISTRY", (local.folder() / "registry.ini").c_str(), 1);
        write_settings(local.folder() / "Conexion.ini",
                       "http://127.0.0.1:" + std::to_string(server_->port()) + "/");
        values.settings = client::load_settings(local.folder() / "Conexion.ini").value();
        values.NoSerie = std::string(erp::kDemoSerial);
        values.FechaOperacion = text::now_local();
    }
    // The factory holds its own copy of the path, so the run's thread can attach without touching
    // the fixture.
    std::unique_ptr<SyncWindow> window() {
        const std::string file = (local.folder() / "LOCAL.FDB").string();
        return std::make_unique<SyncWindow>(look, values, hooks,
                                            [file] { return db::Attachment::attach(file); });
    }
    // Gives the run up to 30 seconds. Tests assert the result, because the checks after it would
    // otherwise read the state of a run still in progress.
    static bool finished(const SyncWindow& w) {
        return ui::testing::wait_until([&] { return !w.running(); }, 30000);
    }

    // The window keeps references to values and hooks; as fixture members they outlive the windows
    // that tests hold as locals.
    LocalDatabase local;
    ui::WindowLook look;
    client::ProgramValues values;
    UiThreadHooks hooks;
    ui::MessageRecorder boxes;
    static inline std::unique_ptr<testkit::ServerHarness> server_;
};

TEST_F(SincroCatWindow, DocumentsRunOffTheUiThreadOneAtATime) {
    auto w = window();
    w->show();
    ui::testing::grab_to_png(*w, "sync_sincro_cat");
    EXPECT_TRUE(w->rbUnDia->isChecked());
    EXPECT_EQ(w->lblFechaOperacion->text().toStdString(),
              "Fecha de operación: " + text::format_ddmmyyyy(values.FechaOperacion.date));

    // While the run waits on the UI thread the window is busy: no second run, no closing.
    bool busy = false, second_ignored = false, stayed_open = false;
    // Called from ActualizaMenuAgente, in the middle of the run. The results go to locals and are
    // asserted once the run has ended.
    hooks.during_run = [&] {
        busy = w->running() && !w->btnSincronizarTodo->isEnabled() &&
               !w->btnSincronizarDocumentos->isEnabled();
        // running() is true here whether or not another run began; the single menu entry and the
        // single box checked at the end show that these two calls started nothing.
        w->btnSincronizarDocumentosClick();
        w->btnSincronizarTodoClick();
        second_ignored = w->running();
        w->close();
        stayed_open = w->isVisible();
    };
    w->btnSincronizarDocumentos->click();
    // click() returns while the run is still going; a run done inside the click would have ended
    // by now.
    EXPECT_TRUE(w->running());
    ASSERT_TRUE(finished(*w));
    EXPECT_TRUE(busy);
    EXPECT_TRUE(second_ignored);
    EXPECT_TRUE(stayed_open);
    EXPECT_FALSE(hooks.off_thread);
    EXPECT_EQ(hooks.menus, std::vector<std::string>{"A1/S"});
    EXPECT_EQ(hooks.activar, "S");
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{
                  "Los documentos se han actualizado correctamente.\rSe "
                  "actualizaron: \r0 pedidos.\r0 cobros.\r0 visitas.\r0 depósitos."});
    EXPECT_FALSE(w->lblUltSincronizacion->text().isEmpty());
    EXPECT_TRUE(w->btnSincronizarTodo->isEnabled());
    // The lambda refers to locals of this test, so it is dropped before they go out of scope.
    hooks.during_run = nullptr;
    w->close();
    EXPECT_FALSE(w->isVisible());
}

// Enter typed on the period or the filter starts no run: neither button that starts one is the
// dialog's default button (Enter on a button itself presses that button).
TEST_F(SincroCatWindow, EnterStartsNoRun) {
    // Both factories add to this count, so it also catches a run that began and ended between two
    // checks of running(). It is declared before the window because the window's factories refer
    // to it.
    int runs = 0;
    const std::string file = (local.folder() / "LOCAL.FDB").string();
    SyncWindow w(
        look, values, hooks,
        [file, &runs] {
            ++runs;
            return db::Attachment::attach(file);
        },
        [&runs] {
            ++runs;
            return std::unique_ptr<Transport>(new CurlTransport);
        });
    w.show();
    // Qt makes a push button in a dialog autoDefault unless told otherwise, and such a button can
    // take an Enter typed elsewhere; hence both properties are checked.
    for (QPushButton* b : {w.btnSincronizarTodo, w.btnSincronizarDocumentos}) {
        EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
        EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
    }
    // In an editable combo box the typed keys go to its line edit, so that is the target and not
    // the box.
    for (QWidget* target : std::initializer_list<QWidget*>{w.rbUnDia, w.rbCargaInicial, w.rbUnMes,
                                                           w.cbFiltroSincronizacion->lineEdit()}) {
        target->setFocus();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(target, key);
            QCoreApplication::processEvents();
            EXPECT_FALSE(w.running()) << target->metaObject()->className();
        }
    }
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(SincroCatWindow, FirstLoadAsksOnTheUiThreadAndFullRunSetsTheProgramValues) {
    auto w = window();
    w->show();
    w->rbCargaInicial->setChecked(true);
    w->cbFiltroSincronizacion->setCurrentIndex(1);
    EXPECT_EQ(w->filter(), "C");
    // The answer is set before the click, because the question comes up while the test is waiting
    // inside finished().
    boxes.answer(false);
    w->btnSincronizarTodo->click();
    ASSERT_TRUE(finished(*w));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].kind, ui::MessageKind::Question);
    EXPECT_EQ(boxes.shown()[0].text,
              "Este proceso tardará de 15 a 20 minutos, dependiendo del tamaño de los catálogos.");
    // The handshake value is expected even though the question was answered with no, and the
    // question stays the one box of the run.
    EXPECT_EQ(hooks.aut_cobros, "S");
    EXPECT_FALSE(hooks.off_thread);
    EXPECT_TRUE(std::filesystem::exists(local.folder() / "Sincronizaciones.ini"));

    // A typed filter is taken as typed.
    w->cbFiltroSincronizacion->setEditText(QStringLiteral("otro"));
    EXPECT_EQ(w->filter(), "otro");
}

TEST_F(SincroCatWindow, MenuRowPutsTheHandshakeValuesIntoTheContext) {
    // The settings file the run attaches with: the local database, a ciphered password.
    testkit::ConexionIni ini = testkit::conexion_for(local.folder() / "LOCAL.FDB");
    // The ciphered text can contain line breaks, and a value in the settings file has to stay on
    // one line, so they are taken out.
    std::string passwd = cipher::EncriptaTexto("masterkey", "clave de prueba");
    std::erase(passwd, '\r');
    std::erase(passwd, '\n');
    ini.passwd = passwd;
    ini.more = {{"IPservidor", "http://127.0.0.1:" + std::to_string(server_->port()) + "/"}};
    testkit::write_conexion_ini(local.folder(), ini);
    client::ClientContext context;
    context.key = "clave de prueba";
    // This is a copy of the fixture's values. The checks at the end read the context, which shows
    // that the menu row brings the handshake's results there and not into the fixture.
    context.values = values;
    context.database = db::Attachment::attach((local.folder() / "LOCAL.FDB").string());
    std::vector<std::string> menus;
    context.ActualizaMenuAgente = [&](const std::string& k, bool deposits) {
        menus.push_back(k + (deposits ? "/S" : "/N"));
    };
    const client::MenuWindowRow row = sync_menu_row();
    EXPECT_EQ(row.button, "Image5");
    // The window belongs to made, and w is a plain pointer into it, so made has to stay alive
    // until the end of the test.
    const auto made = row.make(context, nullptr);
    auto* w = qobject_cast<SyncWindow*>(&made->window());
    ASSERT_NE(w, nullptr);
    w->show();
    w->btnSincronizarTodo->click();
    ASSERT_TRUE(finished(*w));
    EXPECT_EQ(menus, std::vector<std::string>{"A1/S"});
    EXPECT_EQ(context.values.settings.AutCobros, "S");
    EXPECT_EQ(context.values.settings.ActivarDepositos, "S");
    w->close();
}

}  // namespace
}  // namespace velmor::sync
