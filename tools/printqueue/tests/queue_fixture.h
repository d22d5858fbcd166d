/*
 * A test class derives from QueueFixture, whose SetUp points VELMOR_REGISTRY at a temporary file,
 * adds the order rows and fills values_ for a local connection. The test then builds a PrintQueue
 * from recorded_.view() and options(), so the queue's lines, status texts, timer switches and
 * notices land in recorded_. The queue opens its database from values_, while erp_ gives the test
 * its own connection for changing rows and for queued().
 */
#pragma once
// A company database with two orders and an orphan row in the print queue, a key store and a
// templates folder of the test's own, and a print queue whose window is a recorder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/report/catalog.h"
#include "platform/report/printers.h"
#include "platform/report/tests/report_support.h"
#include "platform/ui/messages.h"
#include "testing/company_database.h"
#include "testing/environment.h"
#include "testing/temp_dir.h"
#include "tools/printqueue/print_queue.h"

namespace velmor::printqueue::testing {

namespace fs = std::filesystem;
namespace rt = velmor::report::testing;

inline constexpr std::int32_t kFirst = 900001;
inline constexpr std::int32_t kSecond = 900011;
inline constexpr std::int32_t kOrphan = 999999;

// What the queue told its window.
struct Recorded {
    std::vector<std::string> log;
    std::vector<std::string> status;
    // Each flag keeps just the last switch, and its starting value stands until the queue makes a
    // call. A test that expects the starting value can't tell a call from none.
    bool reconnect_timer = false;
    bool queue_timer = true;
    std::vector<ui::Notice> notices;

    // The callbacks capture this, so the Recorded must stay where it is and outlive the queue that
    // was given the view.
    QueueView view() {
        QueueView v;
        v.log = [this](const std::string& line) { log.push_back(line); };
        v.status = [this](const std::string& text) { status.push_back(text); };
        v.reconnect_timer = [this](bool on) { reconnect_timer = on; };
        v.queue_timer = [this](bool on) { queue_timer = on; };
        v.notice = [this](const ui::Notice& box) { notices.push_back(box); };
        return v;
    }
};

// Two orders of one customer, each with one line.
inline void add_orders(testkit::TempDatabase& erp) {
    // MIN and MAX without GROUP BY yield exactly one row, so each INSERT adds one row without
    // knowing the demo ids. The amounts agree with each other: 2 x 2160.75 = 4321.50 with 691.44
    // tax, and 4 x 25 = 100 with 16 tax. The orphan is queued between the two orders.
    erp.execute({
        "INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, FECHA, CLAVE_CLIENTE, CLIENTE_ID, "
        "IMPORTE_NETO, TOTAL_IMPUESTOS, DESCRIPCION) SELECT 900001, 'P', 'A00000031', "
        "'2026-12-18', 'K-1', MIN(CLIENTE_ID), 4321.5, 691.44, 'Primer pedido' FROM CLIENTES",
        "INSERT INTO DOCTOS_VE_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, CLAVE_ARTICULO, ARTICULO_ID, "
        "UNIDADES, PRECIO_UNITARIO, PRECIO_TOTAL_NETO, ROL, POSICION) SELECT 900002, 900001, "
        "'ART-UNO', MIN(ARTICULO_ID), 2, 2160.75, 4321.50, 'N', 1 FROM ARTICULOS",
        "INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, FECHA, CLAVE_CLIENTE, CLIENTE_ID, "
        "IMPORTE_NETO, TOTAL_IMPUESTOS, DESCRIPCION) SELECT 900011, 'P', 'A00000032', "
        "'2026-12-19', 'K-1', MIN(CLIENTE_ID), 100, 16, 'Segundo pedido' FROM CLIENTES",
        "INSERT INTO DOCTOS_VE_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, CLAVE_ARTICULO, ARTICULO_ID, "
        "UNIDADES, PRECIO_UNITARIO, PRECIO_TOTAL_NETO, ROL, POSICION) SELECT 900012, 900011, "
        "'ART-DOS', MAX(ARTICULO_ID), 4, 25, 100, 'N', 1 FROM ARTICULOS",
        "INSERT INTO KXRUTA_PEDIDOS_PROCESAR (DOCTO_VE_ID) VALUES (900001)",
        "INSERT INTO KXRUTA_PEDIDOS_PROCESAR (DOCTO_VE_ID) VALUES (999999)",
        "INSERT INTO KXRUTA_PEDIDOS_PROCESAR (DOCTO_VE_ID) VALUES (900011)",
    });
}

class QueueFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VELMOR_REGISTRY", dir_.file("registry.ini").c_str(), 1);
        add_orders(erp_);
        // A template name of the test's own: the printed jobs carry it in their titles.
        name_ = rt::unique_token("Pedido");
        fs::copy_file(
            report::template_file(testkit::source_dir() / "platform/report/templates", "Pedido"),
            reports_ / (name_ + ".vrep"));
        // The queue attaches by these values and not through erp_, so folder and file name
        // together must lead to the same database.
        values_.datos = erp_.dir().path().string();  // no separator at its end
        values_.empresa = "EMPRESA.FDB";
        values_.lr = "L";
        values_.usuario = "SYSDBA";
        values_.password = "masterkey";
    }
    // The folder behind the variable goes away with the fixture, so a later test in this process
    // must not inherit the path.
    void TearDown() override { unsetenv("VELMOR_REGISTRY"); }

    QueueOptions options() {
        QueueOptions o;
        o.reports_dir = reports_.path();
        o.order_template = name_;
        // The values are copied at each call, so a test can change values_ after building the
        // queue and the next connection attempt sees it.
        o.connection_values = [this] { return values_; };
        return o;
    }

    // The ids left in the queue, in id order.
    std::vector<std::int32_t> queued() {
        // A new transaction for each call sees the deletes the queue has committed by then.
        db::Transaction read(erp_.attachment(), db::TransactionOptions().set_read_only());
        db::Statement q(read, "SELECT DOCTO_VE_ID FROM KXRUTA_PEDIDOS_PROCESAR ORDER BY 1");
        q.open();
        std::vector<std::int32_t> ids;
        while (q.fetch())
            ids.push_back(q.get_int32(0u).value_or(0));
        return ids;
    }

    testkit::TempDir dir_{"printqueue"};
    testkit::TempDir reports_{"printqueue-reportes"};
    // add_orders needs at least one customer and one article; with several articles, MIN and MAX
    // give the two orders different ones.
    testkit::TempDatabase erp_ = testkit::temp_company_database(
        {.tag = "printqueue",
         .demo = erp::DemoSize{}.set_articles(4).set_customers(2).set_agents(1)});
    ConnectionValues values_;
    std::string name_;
    ui::MessageRecorder messages_;
    Recorded recorded_;
};

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned. An empty prefix matches.
inline bool starts_with(const std::string& text, std::string_view prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace velmor::printqueue::testing
