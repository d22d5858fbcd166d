#pragma once
// A report query that holds its thread until the GUI thread moves a generator: for the tests that
// the event loop keeps running while a report's queries do.
#include <QObject>
#include <QTimer>

#include <string>

#include "platform/db/db.h"
#include "testing/temp_database.h"

namespace velmor::report::testing {

// Generator G_LISTO and procedure ESPERA, whose one row A comes once G_LISTO moves (or after a
// long loop).
inline void create_waiting_query(testkit::TempDatabase& database) {
    database.execute({"CREATE GENERATOR G_LISTO",
                      "CREATE PROCEDURE ESPERA RETURNS (A INTEGER) AS DECLARE I INTEGER = 0; "
                      "BEGIN WHILE (GEN_ID(G_LISTO, 0) = 0 AND I < 20000000) DO I = I + 1; "
                      "A = GEN_ID(G_LISTO, 0); SUSPEND; END"});
}

// A 10 ms timer of this thread that moves G_LISTO at its third tick, through an attachment of
// its own to the database.
class WaitingQueryRelease {
  public:
    explicit WaitingQueryRelease(const testkit::TempDatabase& database)
        : gui_(db::Attachment::attach(database.file().string())) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (++ticks_ == 3)
                gui_.execute_immediate("SET GENERATOR G_LISTO TO 1");
        });
    }
    void start() { timer_.start(); }
    void stop() { timer_.stop(); }
    int ticks() const { return ticks_; }

  private:
    db::Attachment gui_;
    int ticks_ = 0;
    QTimer timer_;
};

}  // namespace velmor::report::testing
