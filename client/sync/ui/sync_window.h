#pragma once
// The synchronisation window: the period and filter of a run, the two buttons, progress and the
// time of the last run. The run itself is the driver's; the window runs it on a thread of its
// own with an attachment of its own, and brings back to the UI thread every message box, the
// first-load question and the program-wide values the handshake refreshes.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "client/settings.h"
#include "client/sync/driver.h"
#include "platform/ui/window_base.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace velmor::sync {

// The form TfmSincroCat (its objectName); the designer names of its controls are theirs.
class SyncWindow : public ui::BaseWindow {
    Q_OBJECT
  public:
    // A new attachment to the local database, for the run's thread.
    using AttachmentFactory = std::function<db::Attachment()>;
    // The wire of one run.
    using TransportFactory = std::function<std::unique_ptr<Transport>()>;

    // values: the program-wide values, read when a run starts; hooks: the main window's menu and
    // program-wide values, called on the UI thread.
    SyncWindow(const ui::WindowLook& look, const client::ProgramValues& values, ProgramHooks& hooks,
               AttachmentFactory attach, TransportFactory transport = nullptr,
               QWidget* parent = nullptr);
    ~SyncWindow() override;

    bool running() const { return running_; }

    // Button handlers: "Sincronizar todo" and "Sincronizar sólo documentos"; nothing while a
    // run is in progress.
    void btnSincronizarTodoClick();
    void btnSincronizarDocumentosClick();

    Period period() const;
    std::string filter() const;  // "T", "C", "A", or the typed text

    QRadioButton* rbCargaInicial = nullptr;
    QRadioButton* rbUnDia = nullptr;
    QRadioButton* rbUnaSemana = nullptr;
    QRadioButton* rbUnMes = nullptr;
    QComboBox* cbFiltroSincronizacion = nullptr;
    QPushButton* btnSincronizarTodo = nullptr;
    QPushButton* btnSincronizarDocumentos = nullptr;
    QToolButton* btnInicio = nullptr;
    QProgressBar* barraProgreso = nullptr;
    QLabel* lblUltSincronizacion = nullptr;
    QLabel* lblEstatus = nullptr;
    QLabel* lblFechaOperacion = nullptr;

  signals:
    void run_finished();

  protected:
    void on_show() override;

  private:
    void start(std::function<RunResult(SyncDriver&)> run);
    void finish(const RunResult& result);
    void ReiniciarSincronizacion();
    void set_controls_enabled(bool enabled);

    const client::ProgramValues& values_;
    ProgramHooks& hooks_;
    AttachmentFactory attach_;
    TransportFactory transport_;
    std::atomic<bool> running_{false};
    std::thread worker_;
};

}  // namespace velmor::sync
