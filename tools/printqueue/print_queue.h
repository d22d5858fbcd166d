#pragma once
// The rules of the order print queue: the connection to the company database and its status
// texts, the rounds over the queue table, the printing of each queued order and the log. The
// window owns the two timers and the widgets; this class tells it what to show and which timer
// runs, so tests drive it without a display.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/db.h"
#include "platform/ui/notice.h"
#include "tools/printqueue/queue_settings.h"

namespace velmor::printqueue {

inline constexpr std::string_view kCaption = "Impresión de Pedidos para Velmor Ruta V1.01.0";
inline constexpr std::string_view kHeading = "Impresión de Pedidos Velmor";
inline constexpr std::string_view kConnectedText = "Conectado: ";
inline constexpr std::string_view kConnectingText = "Intentando conectarse con el servidor...";
inline constexpr std::string_view kBadLoginText = "El usuario o la contraseña no son válidos.";
inline constexpr std::string_view kNoContactText = "No se puede hacer contacto con el servidor.";
inline constexpr std::string_view kBadFolderText = "La carpeta de datos Dantrexa no es válida.";
inline constexpr std::string_view kGeneralErrorText = "Error general al conectarse al servidor: ";
inline constexpr std::string_view kLostText =
    "Se perdio la comunicación con el servidor. Intentando conectarse en 5 segundos...";
inline constexpr std::string_view kStartTimerText = "Iniciando timer... ";
inline constexpr std::string_view kStopTimerText = "Deteniendo timer... ";
inline constexpr std::string_view kRoundText = "Iniciando proceso... ";
inline constexpr std::string_view kPrintingText = "Imprimiento... ";
inline constexpr std::string_view kProcessedText = "Documento procesado.";
inline constexpr std::string_view kNotInstalledText = "La impresora no está instalada: ";
inline constexpr std::string_view kRoundErrorText = "Error: ";
inline constexpr std::string_view kExitQuestion = "¿Desea salir completamente de la aplicación?";
inline constexpr std::string_view kAlreadyRunning =
    "La impresión de pedidos ya se está ejecutando.";
// The template of the orders, and the action that prints it.
inline constexpr std::string_view kOrderTemplate = "Pedido";
inline constexpr char kPrintAction = 'I';

// The status text of a failed attach, by the driver's message.
std::string connect_failure_text(std::string_view driver_message);

// What the window does for the queue.
struct QueueView {
    std::function<void(const std::string&)> log;     // one more line of the log
    std::function<void(const std::string&)> status;  // the status bar's first panel
    std::function<void(bool)> reconnect_timer;       // on or off
    std::function<void(bool)> queue_timer;           // on or off
    std::function<void(const ui::Notice&)> notice;   // a box to show
};

struct QueueOptions {
    std::filesystem::path reports_dir;  // empty: the program's "Reportes"
    std::string order_template = std::string(kOrderTemplate);
    // The connection values; by default the key store's.
    std::function<ConnectionValues()> connection_values = read_connection_values;
};

class PrintQueue {
  public:
    explicit PrintQueue(QueueView view, QueueOptions options = {});
    ~PrintQueue();
    PrintQueue(const PrintQueue&) = delete;
    PrintQueue& operator=(const PrintQueue&) = delete;

    bool connected() const;
    // The attachment while connected (the report centre's queries run there); else null.
    db::Attachment* database();
    const std::string& database_name() const { return database_name_; }

    // Connects when not connected and shows how it went. Throws what reading the connection
    // values throws; a failed attach is shown and retried by the reconnection timer.
    void ConectaServidor();
    // Not connected: starts the reconnection timer and says so; connected: says so.
    void VerificaConexion();
    // ConectaServidor; an error reading the settings goes to VerificaConexion (window shown,
    // reconnection timer).
    void RevisaConexion();
    // Starts the write transaction when it is not active; errors are ignored.
    void IniciaTransaccion();

    // One round over the queue. Throws db::Error when the database fails; a lost connection is
    // also reported to VerificaConexion first.
    void ProcesaPedidos();
    // Prints one document through its template on the office printer: true when printed.
    // action 'I' prints; nothing else is offered.
    bool ImprimeDocumento(std::string_view name, char action, std::int32_t id);

    // The queue timer fired: a round while connected, with the timer stopped meanwhile, off the
    // GUI thread (the window's log, status and timers are reached on the GUI thread).
    void queue_tick();
    // "Iniciar timer", "Detener timer".
    void start_queue_timer();
    void stop_queue_timer();
    // The window closes: both timers stop and the database is left.
    void close();

    // Replaces ImprimeDocumento's printing step (tests inject failures into real printing).
    using Printer = std::function<bool(std::string_view name, char action, std::int32_t id)>;
    void set_printer(Printer printer) { printer_ = std::move(printer); }
    // ImprimeDocumento itself, for a replacement that calls through.
    bool print_order(std::string_view name, char action, std::int32_t id);

  private:
    struct Session;
    std::string server_moment();
    void log(const std::string& line) const;
    void status(const std::string& text) const;
    void reconnect_timer(bool on) const;
    void queue_timer(bool on) const;
    void notice(const ui::Notice& box) const;
    // Turns the queue timer on or off and logs it with the server's moment while connected.
    void switch_queue_timer(bool on, std::string_view text);
    // Handles a database failure: a lost connection drops the attachment and is reported.
    void on_database_error(const db::Error& error);
    void disconnect();

    QueueView view_;
    QueueOptions options_;
    std::unique_ptr<Session> session_;
    std::string database_name_;
    Printer printer_;
    bool closing_ = false;
    bool busy_ = false;  // a connection attempt or a round is under way (no re-entry)
};

}  // namespace velmor::printqueue
