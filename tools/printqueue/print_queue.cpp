/*
 * Keeps one attachment to the company database and prints the orders waiting in a queue table,
 * deleting each row once its order has printed. One window timer retries the connection until an
 * attach succeeds; the other starts rounds that run off the GUI thread. ConectaServidor builds the
 * Session the rounds work on, and a lost connection destroys it and turns the reconnection timer
 * back on. busy_ keeps RevisaConexion and queue_tick from overlapping, and closing_ keeps a
 * failure during shutdown from starting the reconnection again. What the user sees goes through
 * QueueView's callbacks, brought to the GUI thread.
 */
#include "tools/printqueue/print_queue.h"

#include <chrono>
#include <exception>
#include <utility>

#include "platform/report/background.h"
#include "platform/report/print_job.h"
#include "platform/report/printers.h"
#include "platform/text/dates.h"

namespace velmor::printqueue {
namespace {

constexpr std::string_view kServerMomentSql = "SELECT * FROM FECHA_SERVIDOR";
// The inner join gives each order its FOLIO for the log. A queue row whose document is not in
// DOCTOS_VE is not returned, so it is neither printed nor deleted.
constexpr std::string_view kQueueSql =
    "SELECT A.*, V.FOLIO FROM KXRUTA_PEDIDOS_PROCESAR A "
    "INNER JOIN DOCTOS_VE V ON (A.DOCTO_VE_ID = V.DOCTO_VE_ID)";
constexpr std::string_view kDeleteSql =
    "DELETE FROM KXRUTA_PEDIDOS_PROCESAR  WHERE DOCTO_VE_ID = :DOCTO_VE_ID ";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

void rollback_if_active(db::Transaction& transaction) {
    if (transaction.is_active())
        transaction.rollback();
}

// Marks a step under way while it lives.
class Busy {
  public:
    explicit Busy(bool& flag) : flag_(flag) { flag_ = true; }
    // Runs on every way out of the step, an exception included, so a failed round cannot leave the
    // flag set and block the later ones.
    ~Busy() { flag_ = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

  private:
    bool& flag_;
};

}  // namespace

std::string connect_failure_text(std::string_view m) {
    if (contains(m, "Your user name and password are not defined"))
        return std::string(kBadLoginText);
    if (contains(m, "Unable to complete network request"))
        return std::string(kNoContactText);
    // Firebird 3 writes 'I/O error during "open" operation for file'.
    if (contains(m, "I/O error for file") ||
        (contains(m, "I/O error during") && contains(m, "for file")))
        return std::string(kBadFolderText);
    // An unrecognised message shows the text of an attempt still going on, which fits because the
    // caller turns on the reconnection timer.
    return std::string(kConnectingText);
}

// The attachment and its two transactions: trTrans (writes, the server's moment) and trRead
// (the queue), both rolled back when the session ends.
struct PrintQueue::Session {
    explicit Session(db::Attachment a) : attachment(std::move(a)) {}
    // Declared before the transactions, so it is destroyed after them: they end while the
    // attachment still exists.
    db::Attachment attachment;
    std::optional<db::Transaction> tr_trans;
    std::optional<db::Transaction> tr_read;

    // The transaction, active.
    db::Transaction& trans() { return active(tr_trans, {}); }
    db::Transaction& read() { return active(tr_read, db::TransactionOptions().set_read_only()); }
    // Rolled back when active.
    void roll_back(std::optional<db::Transaction>& transaction) {
        if (transaction && transaction->is_active())
            transaction->rollback();
    }

  private:
    // The options count only on the first call, which creates the transaction. Later calls start
    // the same object again after a commit or rollback.
    db::Transaction& active(std::optional<db::Transaction>& transaction,
                            const db::TransactionOptions& options) {
        if (!transaction)
            transaction.emplace(attachment, options);
        else
            transaction->start();
        return *transaction;
    }
};

PrintQueue::PrintQueue(QueueView view, QueueOptions options)
    : view_(std::move(view)), options_(std::move(options)) {}

// Defined here because the unique_ptr needs the complete Session type to destroy it.
PrintQueue::~PrintQueue() {
    closing_ = true;
}

bool PrintQueue::connected() const {
    return session_ && session_->attachment.is_attached();
}

// The pointer is good only until the next disconnect, which destroys the Session that holds the
// attachment.
db::Attachment* PrintQueue::database() {
    return connected() ? &session_->attachment : nullptr;
}

void PrintQueue::log(const std::string& line) const {
    if (!view_.log)
        return;
    // One line per event: the line breaks of a message become blanks.
    std::string flat = line;
    for (char& c : flat) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    // The lambda refers to a local string, so this relies on on_gui returning only after the
    // lambda has run.
    background::on_gui([&] { view_.log(flat); });
}

void PrintQueue::status(const std::string& text) const {
    if (view_.status)
        background::on_gui([&] { view_.status(text); });
}

void PrintQueue::notice(const ui::Notice& box) const {
    if (view_.notice)
        background::on_gui([&] { view_.notice(box); });
}

void PrintQueue::reconnect_timer(bool on) const {
    if (view_.reconnect_timer)
        background::on_gui([&] { view_.reconnect_timer(on); });
}

void PrintQueue::queue_timer(bool on) const {
    if (view_.queue_timer)
        background::on_gui([&] { view_.queue_timer(on); });
}

void PrintQueue::ConectaServidor() {
    if (connected()) {
        status(std::string(kConnectedText) + database_name_);
        return;
    }
    status(std::string(kConnectingText));
    // Outside the try block: an error in reading the values goes to the caller, while a failed
    // attach is handled here.
    const ConnectionValues values = options_.connection_values();
    // Set before the attach, so after a failure it holds the name that was tried.
    database_name_ = printqueue::database_name(values);
    try {
        db::Attachment attachment =
            db::Attachment::attach(database_name_, db::AttachOptions()
                                                       .set_user(values.usuario)
                                                       .set_password(values.password)
                                                       .set_role(std::string(kRole)));
        session_ = std::make_unique<Session>(std::move(attachment));
    } catch (const db::Error& e) {
        status(connect_failure_text(e.what()));
        // Tried again by the reconnection timer until it succeeds.
        reconnect_timer(true);
        return;
    } catch (const std::exception&) {
        status(std::string(kGeneralErrorText) + values.servidor);
        reconnect_timer(true);
        return;
    }
    status(std::string(kConnectedText) + database_name_);
    IniciaTransaccion();
    reconnect_timer(false);
}

void PrintQueue::VerificaConexion() {
    if (!connected()) {
        reconnect_timer(true);
        status(std::string(kLostText));
    } else {
        status(std::string(kConnectedText) + database_name_);
    }
}

void PrintQueue::RevisaConexion() {
    // A timer event that comes while an attempt or a round is under way is dropped; the timer
    // brings another.
    if (busy_)
        return;
    const Busy busy(busy_);
    try {
        ConectaServidor();
    } catch (const std::exception&) {
        VerificaConexion();
    }
}

void PrintQueue::IniciaTransaccion() {
    if (!connected())
        return;
    try {
        session_->trans();
    } catch (const db::Error&) {
        // The next round starts it again.
    }
}

void PrintQueue::disconnect() {
    session_.reset();
}

void PrintQueue::on_database_error(const db::Error& error) {
    if (!error.is_connection_lost())
        return;
    // The statements of the failed step are already destroyed when a catch block calls this, so
    // nothing still uses the Session dropped here.
    disconnect();
    if (!closing_)
        VerificaConexion();
}

// Runs in the write transaction and leaves it active. Gives date and time parted by a blank; a
// null part is left empty, and no row at all gives a single blank.
std::string PrintQueue::server_moment() {
    db::Statement moment(session_->trans(), kServerMomentSql);
    moment.open();
    if (!moment.fetch())
        return " ";
    const auto fecha = moment.get_date("FECHA");
    const auto hora = moment.get_time("HORA");
    return (fecha ? text::format_ddmmyyyy(*fecha) : std::string()) + " " +
           (hora ? text::format_hhmmss(*hora) : std::string());
}

void PrintQueue::ProcesaPedidos() {
    try {
        log(std::string(kRoundText) + server_moment());
        Session& s = *session_;
        // Ends a read transaction that a failed round may have left active, so the queue is read
        // in a new one.
        s.roll_back(s.tr_read);
        db::Statement orders(s.read(), kQueueSql);
        // Ends the transaction server_moment has just started; the delete is then prepared in a
        // new one.
        s.roll_back(s.tr_trans);
        db::Statement remove(s.trans(), kDeleteSql);
        orders.open();
        // The cursor belongs to the read transaction, so the commit after each order in the other
        // transaction does not close it.
        while (orders.fetch()) {
            const std::int32_t id = orders.get_int32("DOCTO_VE_ID").value_or(0);
            const std::string folio = orders.get_text("FOLIO").value_or("");
            log(std::string(kPrintingText) + folio);
            // A false result leaves the row in the table, and the next round tries that order
            // again.
            if (ImprimeDocumento(options_.order_template, kPrintAction, id)) {
                remove.set("DOCTO_VE_ID", id);
                remove.execute(s.trans());
                log(std::string(kProcessedText) + folio);
                // Committed order by order: if the third of five fails with a database error, the
                // first two stay deleted and are not printed again. An order whose commit fails
                // after printing stays queued and prints once more.
                s.tr_trans->commit();
            } else {
                log(std::string(kPrintingText) + folio);
            }
            server_moment();
        }
        orders.close();
        rollback_if_active(*s.tr_read);
        rollback_if_active(*s.tr_trans);
    } catch (const db::Error& e) {
        on_database_error(e);
        // Thrown on so that queue_tick logs the error and reconnects.
        throw;
    }
}

bool PrintQueue::ImprimeDocumento(std::string_view name, char action, std::int32_t id) {
    return printer_ ? printer_(name, action, id) : print_order(name, action, id);
}

bool PrintQueue::print_order(std::string_view name, char action, std::int32_t id) {
    if (action != kPrintAction)
        return false;
    report::PrintRequest request;
    request.printer_key = report::kOfficePrinterKey;
    request.name = std::string(name);
    request.reports_dir = options_.reports_dir;
    request.input.database = database();
    request.input.variables["ID"] = std::int64_t{id};
    // For the template "Pedido" and document 42 the job is named "Pedido 42".
    request.job_name = std::string(name) + " " + std::to_string(id);
    const report::PrintResult result = report::print_template(request);
    switch (result.outcome) {
        case report::PrintOutcome::Printed:
            return true;
        // Only logged, so an absent printer does not put up a box on every round.
        case report::PrintOutcome::PrinterNotInstalled:
            // No box: the queue waits unattended until the printer is back.
            log(std::string(kNotInstalledText) + result.detail);
            return false;
        case report::PrintOutcome::NoPrinterValue:
        case report::PrintOutcome::NoTemplate:
        case report::PrintOutcome::Failed:
            break;
    }
    // The other failures share the text of print_notice, which goes both to the log and to a box.
    const std::string text = report::print_notice(result, name);
    log(text);
    notice({ui::MessageKind::Information, text});
    return false;
}

void PrintQueue::queue_tick() {
    // Not while other work uses the attachment off the GUI thread (a preview of the report
    // centre): the timer comes again.
    if (busy_ || background::running() || !connected())
        return;
    const Busy busy(busy_);
    // Stopped for the length of the round and started again below whether it succeeds or fails, so
    // a long round does not gather timer events.
    queue_timer(false);
    try {
        background::run({"Imprimiendo pedidos...", nullptr, std::chrono::seconds(2)},
                        [this](background::Progress&) { ProcesaPedidos(); });
    } catch (const std::exception& e) {
        log(std::string(kRoundErrorText) + e.what());
        try {
            // After a lost connection this attaches again; after any other error the attachment is
            // still there and only the status is renewed.
            ConectaServidor();
        } catch (const std::exception&) {
        }
        // Also covers settings that could not be read, which the empty catch above ignores: not
        // connected, it starts the reconnection timer.
        VerificaConexion();
    }
    queue_timer(true);
}

void PrintQueue::start_queue_timer() {
    switch_queue_timer(true, kStartTimerText);
}

void PrintQueue::stop_queue_timer() {
    switch_queue_timer(false, kStopTimerText);
}

void PrintQueue::switch_queue_timer(bool on, std::string_view text) {
    queue_timer(on);
    // The timer is switched in any case; only the log line needs the server's moment and so a
    // connection.
    if (!connected())
        return;
    try {
        log(std::string(text) + server_moment());
    } catch (const db::Error& e) {
        on_database_error(e);
    }
}

void PrintQueue::close() {
    // Set first, so a database error from here on no longer turns on the reconnection timer.
    closing_ = true;
    reconnect_timer(false);
    queue_timer(false);
    disconnect();
}

}  // namespace velmor::printqueue
