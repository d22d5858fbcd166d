// The print queue's window and its printer choice, offscreen: menus, status, timers, the exit
// question, the report centre, and the choice stored in the key store.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/report/print_job.h"
#include "platform/report/report_windows.h"
#include "platform/ui/testing/window_test.h"
#include "tools/printqueue/tests/queue_fixture.h"
#include "tools/printqueue/ui/printer_window.h"
#include "tools/printqueue/ui/queue_window.h"

namespace {

using namespace velmor;
using namespace velmor::printqueue;
using namespace velmor::printqueue::testing;
using ui::testing::grab_to_png;
using ui::testing::on_next_modal;
using ui::testing::wait_until;

std::vector<std::string> menu_texts(QMenuBar& bar) {
    std::vector<std::string> texts;
    for (QAction* top : bar.actions()) {
        texts.push_back(top->text().toStdString());
        if (top->menu()) {
            for (QAction* item : top->menu()->actions())
                texts.push_back("  " + item->text().toStdString());
        }
    }
    return texts;
}

class QueueWindowTest : public QueueFixture {};

// Shown, the window connects and the queue timer prints the queued orders by itself.
TEST_F(QueueWindowTest, ConnectsAndTheTimerEmptiesTheQueue) {
    QueueWindow window(reports_.path(), options());
    std::vector<std::int32_t> asked;
    window.queue().set_printer([&](std::string_view, char, std::int32_t id) {
        asked.push_back(id);
        return true;
    });
    EXPECT_EQ(window.windowTitle().toStdString(), "Impresión de Pedidos para Velmor Ruta V1.01.0");
    // Tests and grabs find the controls by their designed names.
    EXPECT_EQ(window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1")), &window.log_view());
    EXPECT_EQ(window.findChild<QTimer*>(QStringLiteral("Timer1")), &window.reconnect_timer());
    EXPECT_EQ(window.findChild<QTimer*>(QStringLiteral("Timer2")), &window.queue_timer());
    EXPECT_EQ(
        menu_texts(*window.menuBar()),
        (std::vector<std::string>{"Salir", "Herramientas", "  Iniciar timer", "  Detener timer",
                                  "  Configurar impresora", "  Centro de reportes"}));
    EXPECT_EQ(window.reconnect_timer().interval(), 2000);
    EXPECT_EQ(window.queue_timer().interval(), 3000);
    EXPECT_TRUE(window.queue_timer().isActive());
    EXPECT_FALSE(window.reconnect_timer().isActive());
    window.show();
    EXPECT_EQ(window.status_panel().text().toStdString(),
              "Conectado: " + window.queue().database_name());
    ASSERT_TRUE(wait_until([&] { return queued() == std::vector<std::int32_t>{kOrphan}; }, 15000))
        << window.log_view().toPlainText().toStdString();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(window.queue_timer().isActive());
    const std::string log = window.log_view().toPlainText().toStdString();
    EXPECT_NE(log.find("Documento procesado.A00000031"), std::string::npos) << log;
    EXPECT_NE(log.find("Documento procesado.A00000032"), std::string::npos) << log;
    grab_to_png(window, "printqueue_main");

    // "Detener timer" and "Iniciar timer": the timer only, the connection stays.
    window.stop_action().trigger();
    EXPECT_FALSE(window.queue_timer().isActive());
    window.start_action().trigger();
    EXPECT_TRUE(window.queue_timer().isActive());
    EXPECT_TRUE(window.queue().connected());
    const std::string after = window.log_view().toPlainText().toStdString();
    EXPECT_NE(after.find("Deteniendo timer... "), std::string::npos);
    EXPECT_NE(after.find("Iniciando timer... "), std::string::npos);

    // "Salir" asks; No keeps the window, Yes closes it with both timers stopped.
    messages_.answer(false);
    window.exit_action().trigger();
    EXPECT_EQ(messages_.last(), "¿Desea salir completamente de la aplicación?");
    EXPECT_TRUE(window.isVisible());
    messages_.answer(true);
    window.exit_action().trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.queue_timer().isActive());
    EXPECT_FALSE(window.reconnect_timer().isActive());
    EXPECT_FALSE(window.queue().connected());
}

// A round prints off the GUI thread: the printer below waits for the GUI thread's timer to fire,
// which it can only do while the event loop runs; the cursor comes back after a round that
// printed and after one that failed.
TEST_F(QueueWindowTest, SlowPrintingLeavesTheEventLoopRunning) {
    QueueWindow window(reports_.path(), options());
    window.show();
    ASSERT_TRUE(window.queue().connected());
    window.queue_timer().stop();
    std::atomic<int> ticks{0};
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    std::vector<bool> saw_ticks;
    window.queue().set_printer([&](std::string_view, char, std::int32_t) {
        const int before = ticks;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (ticks < before + 3 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        saw_ticks.push_back(ticks >= before + 3);
        return true;
    });
    window.queue().queue_tick();
    EXPECT_EQ(saw_ticks, (std::vector<bool>{true, true}));
    EXPECT_EQ(queued(), std::vector<std::int32_t>{kOrphan});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window.queue_timer().isActive());

    // A printing step that fails outright ends the round in the log.
    erp_.execute({"INSERT INTO KXRUTA_PEDIDOS_PROCESAR (DOCTO_VE_ID) VALUES (" +
                  std::to_string(kFirst) + ")"});
    window.queue().set_printer(
        [](std::string_view, char, std::int32_t) -> bool { throw std::runtime_error("atasco"); });
    window.queue().queue_tick();
    EXPECT_NE(window.log_view().toPlainText().toStdString().find("Error: atasco"),
              std::string::npos)
        << window.log_view().toPlainText().toStdString();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window.queue().connected());
}

// The real printing step with no printer chosen: the window shows why, once, and the order
// stays queued.
TEST_F(QueueWindowTest, PrintingFailureShowsItsBox) {
    erp_.execute({"DELETE FROM KXRUTA_PEDIDOS_PROCESAR WHERE DOCTO_VE_ID <> 900001"});
    QueueWindow window(reports_.path(), options());
    window.show();
    ASSERT_TRUE(window.queue().connected());
    window.queue_timer().stop();
    messages_.clear();
    window.queue().queue_tick();
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.shown()[0].kind, ui::MessageKind::Information);
    EXPECT_EQ(messages_.shown()[0].text, report::kConfigurePrinterText);
    EXPECT_EQ(queued(), std::vector<std::int32_t>{kFirst});
}

// Not reachable: the status says why and the reconnection timer runs.
TEST_F(QueueWindowTest, UnreachableDatabaseRunsTheReconnectionTimer) {
    values_.datos = (dir_ / "no-existe").string();
    QueueWindow window(reports_.path(), options());
    window.show();
    EXPECT_EQ(window.status_panel().text().toStdString(),
              "La carpeta de datos Dantrexa no es válida.");
    EXPECT_TRUE(window.reconnect_timer().isActive());
    grab_to_png(window, "printqueue_unreachable");
}

// "Centro de reportes" opens the report centre on the program's templates; "Configurar
// impresora" opens the printer choice.
TEST_F(QueueWindowTest, MenuOpensTheReportCentreAndThePrinterChoice) {
    testkit::TempDir program("printqueue-program");
    fs::create_directories(program / "Reportes");
    fs::copy_file(reports_ / (name_ + ".vrep"), program / "Reportes" / "Pedido.vrep");
    QueueWindow window(program.path(), options());
    window.show();
    std::vector<std::string> listed;
    on_next_modal([&](QWidget& modal) {
        auto* centre = dynamic_cast<report::ReportCentreWindow*>(&modal);
        ASSERT_NE(centre, nullptr);
        EXPECT_EQ(centre->centre().database(), window.queue().database());
        for (int i = 0; i < centre->list().count(); ++i)
            listed.push_back(centre->list().item(i)->text().toStdString());
        grab_to_png(modal, "printqueue_reports");
        centre->reject();
    });
    window.reports_action().trigger();
    EXPECT_EQ(listed, std::vector<std::string>{"Pedido.vrep"});
    bool opened = false;
    on_next_modal([&](QWidget& modal) {
        opened = modal.windowTitle() == QStringLiteral("Configuración");
        static_cast<QDialog&>(modal).reject();
    });
    window.printer_action().trigger();
    EXPECT_TRUE(opened);
}

class PrinterChoice : public ::testing::Test {
  protected:
    void SetUp() override { setenv("VELMOR_REGISTRY", store_.c_str(), 1); }
    void TearDown() override { unsetenv("VELMOR_REGISTRY"); }
    std::string stored() { return report::stored_printer(report::kOfficePrinterKey); }

    testkit::TempDir dir_{"printqueue-printers"};
    std::string store_ = dir_.file("registry.ini");
    ui::MessageRecorder messages_;
    const std::vector<std::string> installed_{"Oficina", "Almacen", "PDF"};
};

// What the list preselects for each stored value.
TEST_F(PrinterChoice, PreselectsTheStoredPrinter) {
    struct Case {
        const char* stored;  // nullptr: no value
        int selected;
    };
    for (const Case& c :
         {Case{nullptr, -1}, Case{"almacen", 1}, Case{"Retirada", -1}, Case{"PDF", 2}}) {
        if (c.stored)
            report::store_printer(report::kOfficePrinterKey, c.stored);
        PrinterWindow dialog(installed_, nullptr);
        dialog.show();
        EXPECT_EQ(dialog.printer_list().count(), 3);
        EXPECT_FALSE(dialog.printer_list().isEditable());
        EXPECT_EQ(dialog.printer_list().currentIndex(), c.selected)
            << (c.stored ? c.stored : "none");
        dialog.reject();
    }
}

TEST_F(PrinterChoice, SavesOnlyAnInstalledPrinter) {
    PrinterWindow dialog(installed_, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Configuración");
    grab_to_png(dialog, "printqueue_printers");
    // Nothing chosen: the message, and the window stays.
    dialog.save_action().trigger();
    EXPECT_EQ(messages_.texts(), std::vector<std::string>{"Seleccione una impresora válida."});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_THROW(stored(), registry::RegistryError);
    dialog.printer_list().setCurrentIndex(1);
    dialog.save_action().trigger();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(stored(), "Almacen");
    // "Salir" writes nothing.
    PrinterWindow again(installed_, nullptr);
    again.show();
    EXPECT_EQ(again.printer_list().currentIndex(), 1);
    again.printer_list().setCurrentIndex(0);
    again.exit_action().trigger();
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(stored(), "Almacen");
    // The rules alone: a name that is not installed is refused.
    EXPECT_FALSE(PrinterSetting(installed_).save("Retirada"));
    EXPECT_TRUE(PrinterSetting(installed_).save("oficina"));
    EXPECT_EQ(stored(), "oficina");
}

// A key store that cannot be written: the error box, and the window stays open.
TEST_F(PrinterChoice, FailedWriteShowsTheErrorAndStays) {
    const auto blocked = testkit::write_file(dir_ / "archivo", "x");
    setenv("VELMOR_REGISTRY", (blocked / "registry.ini").c_str(), 1);
    PrinterWindow dialog(installed_, nullptr);
    dialog.show();
    dialog.printer_list().setCurrentIndex(0);
    dialog.save_action().trigger();
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.shown()[0].kind, ui::MessageKind::Error);
    EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
