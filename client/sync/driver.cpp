/*
 * Runs a synchronisation between the local database and the server. A full run identifies the
 * agent, downloads catalogues by blocks or incrementally, uploads pending documents, repeats the
 * handshake and reports the totals; a documents-only run skips the catalogues and the second
 * handshake. Both go through guarded, which turns a stray exception into a message and
 * Outcome::Stopped. The stages share one transaction, which reset rolls back and reopens, and
 * build up counters, notes and summary text that each run clears or rewrites. Catalogue steps must
 * be added before a full run.
 */
#include "client/sync/driver.h"

#include <algorithm>

#include "client/database_server.h"
#include "platform/registry/registry.h"

namespace velmor::sync {
namespace {

constexpr std::string_view kRegistryKey = "\\SOFTWARE\\Travenlux\\KXRUTA\\";
constexpr std::string_view kRegistryValue = "FechaYHoraUltSincronizacion";
constexpr std::string_view kHandshakeFailed =
    "No se pudo validar el agente con el servidor.\rError: ";

// Catalogue lines of the closing message, in their order.
constexpr std::pair<std::string_view, std::string_view> kCatalogueLines[] = {
    {"ARTICULOS", " artículos."},          {"CLIENTES", " clientes."},
    {"FORMAS_COBRO", " formas de cobro."}, {"CUENTAS_BANCARIAS", " cuentas bancarias."},
    {"ALMACENES", " almacenes."},          {"MOTIVOS", " motivos de visitas inefectivas."},
};

// Discount-policy lines of the closing message, run together.
constexpr std::pair<std::string_view, std::string_view> kDiscountLines[] = {
    {"DSCTOS_CLIENTES_ARTS", " descuentos por cliente - artículo."},
    {"DSCTOS_CLIENTES_LIN", " descuentos por cliente - líneas de articulos."},
    {"DSCTOS_CLIENTES_GRU", " descuentos por cliente - grupo de líneas."},
};

}  // namespace

// Gives the day span passed to each step in its context. A first load gets 36500, a hundred years
// of 365 days. The return after the switch covers a value outside the enumerators.
int period_days(Period period) {
    switch (period) {
        case Period::CargaInicial:
            return 36500;
        case Period::UnDia:
            return 1;
        case Period::UnaSemana:
            return 7;
        case Period::UnMes:
            return 30;
    }
    return 1;
}

// Filters count only for a first load; other periods keep the default switches. "T" adds the order
// consecutive to those defaults, "C" and "A" replace the whole set, and an unknown filter leaves
// the defaults.
StepSwitches switches_for(Period period, std::string_view filtro) {
    StepSwitches s;
    if (period != Period::CargaInicial) {
        return s;
    }
    if (filtro == "T") {
        s.consecutivo = true;
    } else if (filtro == "C") {
        // The values are positional and follow the declaration order of StepSwitches: moving or
        // inserting a field there silently changes what "C" and "A" switch on.
        s = {true, false, false, false, true, true, false, false};
    } else if (filtro == "A") {
        s = {false, false, false, false, true, false, true, false};
    }
    return s;
}

// settings_file is read for link_ and moved into settings_file_. Members are initialised in
// declaration order, so link_ must stay declared before settings_file_ or it would receive a
// moved-from path. The prompt, progress and hooks belong to the caller and must outlive the
// driver.
SyncDriver::SyncDriver(Transport& transport, db::Attachment& database, client::ProgramValues values,
                       std::filesystem::path settings_file, std::filesystem::path markers_file,
                       Prompt& prompt, Progress& progress, ProgramHooks& hooks)
    : link_(transport, settings_file),
      transaction_(database),
      values_(std::move(values)),
      settings_file_(std::move(settings_file)),
      markers_(std::move(markers_file)),
      prompt_(prompt),
      progress_(progress),
      hooks_(hooks) {}

// Capped because the maximum is a fixed estimate, not a count of steps: with a maximum of 7,
// position 6 moves to 7 and further calls leave it there.
void SyncDriver::advance() {
    position_ = std::min(position_ + 1, maximum_);
    progress_.position(position_);
}

// Discards whatever is uncommitted and leaves a fresh active transaction, so work that must last
// has to be committed before this is called. Safe to call with no transaction active.
void SyncDriver::reset() {
    if (transaction_.is_active()) {
        transaction_.rollback();
    }
    transaction_.start();
    position_ = 0;
    progress_.position(0);
}

// The message comes before the rollback, so the transaction stays open until the prompt returns.
void SyncDriver::stop(const std::string& message) {
    prompt_.message(message);
    reset();
}

// outcome is written only when the run must end; on success it is left as the caller had it. full
// marks a catalogue run, which also needs the warehouse key, the marker section and the collection
// hook.
bool SyncDriver::handshake(bool full, AgentAnswer& answer, Outcome& outcome) {
    const HandshakeResult h = SolicitarClaveAgente(link_, values_.NoSerie);
    if (!h.ok) {
        prompt_.message(std::string(kHandshakeFailed) + h.error);
        outcome = Outcome::HandshakeFailed;
        return false;
    }
    answer = h.answer;
    // The warehouse key stays nullopt on a documents-only run, and takes the server's value only
    // when full is set.
    client::HandshakeKeys keys{answer.ClaveAgente, answer.AutCobros, answer.ActivarDepositos,
                               std::nullopt};
    if (full) {
        keys.SincronizarAlmacenes = answer.SincronizarAlmacenes;
    }
    // An empty agent key means the server answered but did not match the serial to an agent. The
    // keys are still written, with that empty agent, and the menu is updated to match before the
    // run ends.
    if (answer.ClaveAgente.empty()) {
        prompt_.message(
            unknown_device_message(values_.NoSerie, answer, values_.settings.IPservidor));
        client::write_handshake_keys(settings_file_, keys);
        hooks_.ActualizaMenuAgente("", answer.deposits_enabled());
        outcome = Outcome::UnknownDevice;
        return false;
    }
    if (full) {
        // The agent key names the section of the markers file, so download positions are kept per
        // agent. catalogues depends on it being set here.
        section_ = answer.ClaveAgente;
        hooks_.SetAutCobros(answer.AutCobros);
    }
    client::write_handshake_keys(settings_file_, keys);
    RegistrarSeries(transaction_, answer.SerieP, answer.SerieC);
    hooks_.ActualizaMenuAgente(answer.ClaveAgente, answer.deposits_enabled());
    hooks_.SetActivarDepositos(answer.ActivarDepositos);
    // The folio rows are durable before anything else runs.
    transaction_.commit();
    // The stages that follow use this transaction without starting one.
    transaction_.start();
    return true;
}

// Runs the steps in order and ends at the first failure, which stop has already reported when
// false is returned. Skipped steps, whether disabled or ruled out by the marker, are not failures.
bool SyncDriver::catalogues(Road road, const std::vector<CatalogueStep>& steps,
                            const StepSwitches& switches, const AgentAnswer& answer, int days,
                            std::string_view filtro) {
    for (const CatalogueStep& step : steps) {
        // A step without an enabled closure is not filtered out. A disabled one neither reads the
        // marker nor moves the progress bar.
        if (step.enabled && !step.enabled(switches, values_, answer)) {
            continue;
        }
        Marker marker;
        std::string error;
        // Read again for each step, because the step before may have changed the marker and its
        // reset writes it.
        if (!markers_.Consultar(section_, marker, error)) {
            stop(summary_ + "\r" + error);
            return false;
        }
        advance();
        marker = marker_for(marker, road);
        // The marker decides whether this step still has work on this road. The bar has already
        // advanced, so a step passed over here counts as progress.
        if (!step_runs(marker, step.code)) {
            continue;
        }
        int count = 0;
        // error and count are handed to the step and read after it returns: they carry its failure
        // text and its number of records.
        StepContext context{
            link_,  transaction_, markers_,  section_, road,  marker,   days,
            answer, values_,      progress_, error,    count, &prompt_, std::string(filtro),
            {},     times_};
        bool ok = false;
        try {
            ok = step.run(context);
        } catch (const std::exception& e) {
            // ok is still false here, so an exception takes the same failure path as a step that
            // returned false, with its text as the detail.
            error = e.what();
        }
        if (!ok) {
            // The count reached before the failure is shown too: a step labelled "Clientes: " that
            // stopped at 40 adds "Clientes: 40" after the lines of the finished steps.
            if (!step.summary_label.empty()) {
                summary_ += step.summary_label + std::to_string(count);
            }
            const std::string& sentence =
                context.sentence.empty() ? step.failure_sentence : context.sentence;
            stop(summary_ + "\r" + sentence + "\r" + error);
            return false;
        }
        // The marker as the step left it: a marker of the other road it did not replace stays
        // for that road; this road's own goes idle.
        Marker left;
        // Evaluated left to right: a failed read stops the run at once, and Reiniciar is tried
        // only when the marker is empty or names this road. In a block run, a marker naming the
        // incremental road is therefore left as it is.
        if (!markers_.Consultar(section_, left, error) ||
            ((left.road.empty() || left.road == road_name(road)) &&
             !markers_.Reiniciar(road, section_, error))) {
            stop(summary_ + "\r" + step.reset_sentence + "\r" + error);
            return false;
        }
        if (!step.summary_label.empty()) {
            summary_ += step.summary_label + std::to_string(count) + "\r";
        }
        // Reached only after the marker was dealt with, so a failed step does not count. The
        // closing message looks these totals up by code, so a renamed code would show there as 0.
        catalogue_counts_[step.code] += count;
    }
    return true;
}

// Uploads in a fixed order, new customers and consignees ahead of the orders and collections. A
// TransportError leaves this function with uploading_ still naming the document type under way,
// and both callers use it for their message.
void SyncDriver::documents(const AgentAnswer& answer, bool visits) {
    visitas_pendientes_ = 0;
    // What a lost connection names.
    const auto upload = [this](std::string_view what, auto&& run) {
        uploading_ = what;
        run();
    };
    UploadContext cx{link_,
                     transaction_,
                     answer.ClaveAgente,
                     values_.FechaOperacion.date,
                     values_.settings.prices_include_tax(),
                     prompt_,
                     counters_,
                     notes_};
    if (values_.settings.allows_new_customer()) {
        advance();
        upload("los clientes nuevos", [&] { SincronizarClientesNuevos(cx); });
    }
    if (values_.settings.allows_new_consignee()) {
        advance();
        upload("los consignatarios nuevos", [&] { SincronizarConsignatariosNuevos(cx); });
    }
    advance();
    upload("los pedidos", [&] { SincronizarPedidos(cx); });
    advance();
    upload("los cobros", [&] { SincronizarCobros(cx); });
    if (visits) {
        advance();
        upload("las visitas", [&] { SincronizarVisitas(cx); });
    } else {
        // A full run only counts the pending visits. If counting fails, the 0 set at the top
        // stands and the hint is left out of the message.
        try {
            visitas_pendientes_ = VisitasPendientes(cx);
        } catch (const std::exception&) {
            // Only a hint in the closing message.
        }
    }
    if (answer.deposits_enabled()) {
        advance();
        upload("los depósitos", [&] { SincronizarDepositos(cx); });
    }
}

// Relies on uploading_ as the failed upload left it: a connection lost during the orders gives "al
// sincronizar los pedidos".
std::string SyncDriver::connection_lost(const TransportError& e) const {
    return "Se perdió la conexión con el servidor al sincronizar " + uploading_ +
           "; lo que faltaba se enviará en la siguiente sincronización.\rDetalle: " + e.what();
}

// Empty when there are no notes, so callers can append it without a test. Otherwise it opens with
// two '\r', which set it off with a blank line.
std::string SyncDriver::notes_text() const {
    if (notes_.empty()) {
        return {};
    }
    std::string text = "\r\rNo se sincronizaron:";
    for (const std::string& note : notes_) {
        text += "\r" + note;
    }
    return text;
}

// Needs an active transaction for the server's clock. If that read fails the result is empty; if
// only the registry write fails, the stamp already formatted is still returned.
std::string SyncDriver::time_stamp() {
    std::string stamp;
    try {
        const text::DateTime now = client::server_timestamp(transaction_);
        stamp = text::format_ddmmyyyy(now.date) + " " + text::format_hhmmss(now.time);
        registry::SetRegistryData(registry::RootKey::LocalMachine, kRegistryKey, stamp,
                                  registry::kTypeString, kRegistryValue);
    } catch (const std::exception&) {
        // The run is complete all the same.
    }
    return stamp;
}

// Last resort for exceptions the stages do not handle themselves. stop also rolls back, so the
// next run starts from a clean transaction, and the result carries no synchronisation time. With
// nothing being uploaded the text is just "Ocurrió un error al sincronizar.".
RunResult SyncDriver::guarded(const std::function<RunResult()>& run) {
    try {
        return run();
    } catch (const std::exception& e) {
        // Named by what was under way; the error's own text after it.
        stop("Ocurrió un error al sincronizar" + (uploading_.empty() ? "" : " " + uploading_) +
             ".\rDetalle: " + e.what());
        return {Outcome::Stopped, {}};
    }
}

RunResult SyncDriver::SincronizarTodo(Period period, std::string_view filtro) {
    // Cleared so that an early error is not blamed on the document type a previous run was
    // uploading.
    uploading_.clear();
    return guarded([&] { return todo(period, filtro); });
}

RunResult SyncDriver::SincronizarDocumentos() {
    uploading_.clear();
    return guarded([&] { return solo_documentos(); });
}

RunResult SyncDriver::todo(Period period, std::string_view filtro) {
    RunResult result;
    catalogue_counts_.clear();
    maximum_ = 7;
    progress_.range(maximum_);
    // Comes before the handshake, which writes the folio series into an active transaction.
    reset();
    section_.clear();
    counters_ = {};
    notes_.clear();
    const StepSwitches switches = switches_for(period, filtro);

    AgentAnswer answer;
    if (!handshake(true, answer, result.outcome)) {
        return result;
    }
    summary_ = "Catálogos sincronizados: \r";

    // Without a markers file that can be written an interrupted download could not resume:
    // the catalogues wait for a run that has one; the documents, which need none, go.
    bool unmarked = false;
    try {
        markers_.create(section_);
    } catch (const std::exception& e) {
        unmarked = true;
        prompt_.message("No se pudo escribir el archivo " + markers_.path().filename().string() +
                        ", con el que se reanuda una descarga interrumpida: los catálogos no se "
                        "sincronizan en esta ocasión; los documentos sí se envían.\rDetalle: " +
                        e.what());
    }

    const bool first_load = period == Period::CargaInicial;
    if (!unmarked) {
        // Asked after the handshake, whose keys and folio series are already stored; declining
        // ends the run without uploading documents.
        if (first_load && !prompt_.confirm("Este proceso tardará de 15 a 20 minutos, dependiendo "
                                           "del tamaño de los catálogos.")) {
            result.outcome = Outcome::Cancelled;
            return result;
        }
        // A first load takes the block road and any other period the incremental one. A failed
        // catalogue also keeps the documents from being sent in this run.
        if (!catalogues(first_load ? Road::Blocks : Road::Incremental,
                        first_load ? blocks_ : incremental_, switches, answer, period_days(period),
                        filtro)) {
            result.outcome = Outcome::Stopped;
            return result;
        }
    }

    try {
        documents(answer, false);
    } catch (const TransportError& e) {
        prompt_.message(connection_lost(e));
        result.outcome = Outcome::ConnectionFailed;
        return result;
    }
    // The uploads are over, so a later error must not be attributed to them.
    uploading_.clear();

    // Closing stage.
    reset();
    // Asks the server directly instead of through handshake, so keys, series and hooks are not
    // touched again. The answer comes after the uploads, and its ConsecutivoP is the one applied
    // below.
    const HandshakeResult second = SolicitarClaveAgente(link_, values_.NoSerie);
    if (!second.ok) {
        // What the uploads left behind is still told.
        prompt_.message(
            "No se pudo validar el agente al terminar la sincronización; lo ya enviado queda en "
            "el servidor.\rError: " +
            second.error + notes_text());
        result.outcome = Outcome::SecondHandshakeFailed;
        return result;
    }
    // The consecutive belongs to a first load that took place.
    const bool consecutivo = switches.consecutivo && !unmarked;
    if (consecutivo) {
        try {
            ActualizarConsecutivo(transaction_, second.answer.ConsecutivoP);
        } catch (const std::exception& e) {
            stop(std::string("Ocurrió un error al actualizar el consecutivo de pedidos.\r") +
                 e.what());
            result.outcome = Outcome::Stopped;
            return result;
        }
    }
    // Makes the updated consecutive durable and opens the transaction that time_stamp reads the
    // clock with.
    transaction_.commit();
    transaction_.start();

    // Only a run that left nothing behind says it went well.
    std::string message = unmarked         ? "Los catálogos no se actualizaron."
                          : notes_.empty() ? "Los catálogos se han actualizado correctamente."
                                           : "Los catálogos se han actualizado, pero no todos los "
                                             "documentos se actualizaron.";
    message += "\rSe actualizaron: \r";
    // Each listed catalogue gets a line, with 0 when it did not run, while the discount lines
    // below appear only above 0.
    for (const auto& [code, line] : kCatalogueLines) {
        const auto it = catalogue_counts_.find(code);
        message += std::to_string(it == catalogue_counts_.end() ? 0 : it->second) +
                   std::string(line) + "\r";
    }
    message += std::to_string(counters_.pedidos) + " pedidos.\r" +
               std::to_string(counters_.cobros) + " cobros.\r" +
               std::to_string(counters_.depositos) + " depósitos.";
    std::string discounts;
    for (const auto& [code, line] : kDiscountLines) {
        const auto it = catalogue_counts_.find(code);
        if (it != catalogue_counts_.end() && it->second > 0) {
            discounts += std::to_string(it->second) + std::string(line);
        }
    }
    if (!discounts.empty()) {
        message += "\r" + discounts;
    }
    if (consecutivo) {
        // The value received; the one set is never below a folio already used.
        message += "\rSe actualiza consecutivo para pedido: " + second.answer.ConsecutivoP;
    }
    message += notes_text();
    if (visitas_pendientes_ > 0) {
        // This button sends no visits; the agent is told where they go.
        message += "\r\r" + std::to_string(visitas_pendientes_) +
                   " visitas quedan por enviar: se envían con \"Sincronizar sólo documentos "
                   "(Pedidos, Pagos, Visitas y Depósitos)\".";
    }
    // Taken before the final reset, while the transaction is active.
    result.last_sync = time_stamp();
    prompt_.message(message);
    reset();
    return result;
}

// Sends the documents, visits included, after a short handshake that leaves the marker section
// alone. No commit follows the uploads here, so whatever they leave uncommitted is undone by the
// final reset.
RunResult SyncDriver::solo_documentos() {
    RunResult result;
    // Fewer than the uploads that may follow, which can be six; advance holds the bar at 2 after
    // the second.
    maximum_ = 2;
    progress_.range(maximum_);
    reset();
    counters_ = {};
    notes_.clear();
    AgentAnswer answer;
    if (!handshake(false, answer, result.outcome)) {
        return result;
    }
    try {
        documents(answer, true);
    } catch (const TransportError& e) {
        prompt_.message(connection_lost(e));
        result.outcome = Outcome::ConnectionFailed;
        return result;
    }
    // Any note changes the opening sentence, but the totals are listed either way, so the agent
    // sees what was sent as well as what was not.
    const std::string message =
        std::string(notes_.empty() ? "Los documentos se han actualizado correctamente."
                                   : "No todos los documentos se actualizaron.") +
        "\rSe actualizaron: \r" + std::to_string(counters_.pedidos) + " pedidos.\r" +
        std::to_string(counters_.cobros) + " cobros.\r" + std::to_string(counters_.visitas) +
        " visitas.\r" + std::to_string(counters_.depositos) + " depósitos." + notes_text();
    result.last_sync = time_stamp();
    prompt_.message(message);
    reset();
    return result;
}

}  // namespace velmor::sync
