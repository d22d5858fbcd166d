#pragma once
// The synchronisation run behind the two buttons of the synchronisation window: "Sincronizar
// todo" (handshake, catalogues, documents, second handshake, summary) and "Sincronizar sólo
// documentos" (handshake and documents). A plain class: the window runs it on a thread of its
// own and answers its prompts; tests drive it directly.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/settings.h"
#include "client/sync/handshake.h"
#include "client/sync/host.h"
#include "client/sync/markers.h"
#include "client/sync/transport.h"
#include "client/sync/uploads.h"
#include "platform/db/db.h"

namespace velmor::sync {

enum class Period { CargaInicial, UnDia, UnaSemana, UnMes };

// 36500, 1, 7 or 30.
int period_days(Period period);

// Which catalogues a run takes.
struct StepSwitches {
    bool ciudades = true;
    bool motivos = true;
    bool formas_cobro = true;
    bool cuentas_bancarias = true;
    bool almacenes = true;
    bool clientes = true;  // with consignees and discount policies
    bool articulos = true;
    bool consecutivo = false;
    friend bool operator==(const StepSwitches&, const StepSwitches&) = default;
};

// The switches of a first load with filter "T", "C" or "A"; any other filter or the
// incremental road takes every catalogue and leaves the consecutive.
StepSwitches switches_for(Period period, std::string_view filtro);

// Where the catalogue steps of a run spend its time on the run's thread: waiting for the server
// (a request, or the next block while it is fetched) and working on the local database.
struct RunTimes {
    std::chrono::nanoseconds waiting{0};
    std::chrono::nanoseconds writing{0};
};

// Adds the time of its scope to one of the times, when the run measures them.
class TimedScope {
  public:
    TimedScope(RunTimes* times, std::chrono::nanoseconds RunTimes::*which)
        : times_(times), which_(which), started_(std::chrono::steady_clock::now()) {}
    ~TimedScope() {
        if (times_ != nullptr) {
            times_->*which_ += std::chrono::steady_clock::now() - started_;
        }
    }
    TimedScope(const TimedScope&) = delete;
    TimedScope& operator=(const TimedScope&) = delete;

  private:
    RunTimes* times_;
    std::chrono::nanoseconds RunTimes::*which_;
    std::chrono::steady_clock::time_point started_;
};

// What a catalogue step sees of the run.
struct StepContext {
    ServerLink& link;
    db::Transaction& transaction;
    const MarkerFile& markers;
    const std::string& section;  // marker section: the agent key
    Road road;
    Marker marker;  // as this road sees it
    int period_days = 0;
    const AgentAnswer& answer;
    const client::ProgramValues& values;
    Progress& progress;
    std::string& error;  // the step's failure text
    int& count;          // records written, for the summary
    Prompt* prompt = nullptr;
    std::string filtro;         // the first load's filter ("T", "C", "A")
    std::string sentence;       // set by a step: its failure sentence in place of the step's own
    RunTimes* times = nullptr;  // the run's times, on the run's thread only
};

// One catalogue step of a road, in run order. The catalogue downloads add theirs. After a step
// that succeeded the driver sets the marker idle.
struct CatalogueStep {
    std::string code;              // marker code, "CIUDADES" ...
    std::string summary_label;     // "Ciudades: " ...; empty: no summary line
    std::string failure_sentence;  // "Ocurrió un error al sincronizar el catálogo de ciudades."
    // "Ocurrió un error al inicializar último registro sincronizado del catálogo de Ciudades."
    std::string reset_sentence;
    std::function<bool(const StepSwitches&, const client::ProgramValues&, const AgentAnswer&)>
        enabled;
    std::function<bool(StepContext&)> run;
};

enum class Outcome {
    Completed,
    HandshakeFailed,
    UnknownDevice,
    Cancelled,         // first load not confirmed
    Stopped,           // a catalogue step or the marker file failed
    ConnectionFailed,  // a document upload lost the server
    SecondHandshakeFailed,
};

struct RunResult {
    Outcome outcome = Outcome::Completed;
    std::string last_sync;  // the time stamp written, when the run completed
};

class SyncDriver {
  public:
    // The run works in a transaction of its own on the attachment. The settings file is
    // "Conexion.ini" (read for every request, written by the handshake); the markers file
    // "Sincronizaciones.ini".
    SyncDriver(Transport& transport, db::Attachment& database, client::ProgramValues values,
               std::filesystem::path settings_file, std::filesystem::path markers_file,
               Prompt& prompt, Progress& progress, ProgramHooks& hooks);

    // Steps of the catalogue roads, in order.
    void add_incremental_step(CatalogueStep step) { incremental_.push_back(std::move(step)); }
    void add_block_step(CatalogueStep step) { blocks_.push_back(std::move(step)); }

    RunResult SincronizarTodo(Period period, std::string_view filtro = "T");
    RunResult SincronizarDocumentos();

    // The catalogue steps add their times here (null: not measured).
    void measure(RunTimes* times) { times_ = times; }

    const DocumentCounters& counters() const { return counters_; }
    const std::vector<std::string>& notes() const { return notes_; }

  private:
    RunResult guarded(const std::function<RunResult()>& run);
    RunResult todo(Period period, std::string_view filtro);
    RunResult solo_documentos();
    bool handshake(bool full, AgentAnswer& answer, Outcome& outcome);
    bool catalogues(Road road, const std::vector<CatalogueStep>& steps,
                    const StepSwitches& switches, const AgentAnswer& answer, int days,
                    std::string_view filtro);
    void documents(const AgentAnswer& answer, bool visits);
    std::string connection_lost(const TransportError& e) const;
    std::string notes_text() const;
    std::string time_stamp();
    void advance();
    void reset();
    void stop(const std::string& message);

    ServerLink link_;
    db::Transaction transaction_;
    client::ProgramValues values_;
    std::filesystem::path settings_file_;
    MarkerFile markers_;
    Prompt& prompt_;
    Progress& progress_;
    ProgramHooks& hooks_;
    std::vector<CatalogueStep> incremental_;
    std::vector<CatalogueStep> blocks_;

    std::string section_;
    std::string summary_;
    DocumentCounters counters_;
    std::vector<std::string> notes_;
    std::string uploading_;       // the upload under way, as the messages name it
    int visitas_pendientes_ = 0;  // left for the documents button by "Sincronizar todo"
    std::map<std::string, int, std::less<>> catalogue_counts_;
    int position_ = 0;
    int maximum_ = 0;
    RunTimes* times_ = nullptr;
};

}  // namespace velmor::sync
