/*
 * Lets the main menu open the synchronisation window and receive what a run changes. The row's
 * factory builds a SyncMenuWindow, which owns the SyncWindow and passes itself in as its
 * ProgramHooks, so values reported during a run end up in the client's context.
 */
#include "client/sync/ui/sync_menu.h"

#include "client/connection.h"
#include "client/sync/ui/sync_window.h"

namespace velmor::sync {
namespace {

class SyncMenuWindow : public client::MenuWindow, public ProgramHooks {
  public:
    SyncMenuWindow(client::ClientContext& context, QWidget* parent)
        : context_(context),
          window_(
              context.look, context.values, *this,
              [&context] {
                  // Called at the start of each run, on the worker thread, so settings and key are
                  // read at that moment. The context must outlive the window.
                  return client::CargaConexion(client::settings_path(), context.key).database;
              },
              nullptr, parent) {}
    QWidget& window() override { return window_; }
    void open() override { window_.exec(); }

    void ActualizaMenuAgente(const std::string& clave, bool deposits) override {
        // Without a handler from the shell, only the agent's key is stored and deposits is
        // ignored.
        if (context_.ActualizaMenuAgente)
            context_.ActualizaMenuAgente(clave, deposits);
        else
            context_.values.settings.ClaveAgente = clave;
    }
    void SetAutCobros(const std::string& value) override {
        context_.values.settings.AutCobros = value;
    }
    void SetActivarDepositos(const std::string& value) override {
        context_.values.settings.ActivarDepositos = value;
    }

  private:
    client::ClientContext& context_;
    SyncWindow window_;
};

}  // namespace

client::MenuWindowRow sync_menu_row() {
    return {
        "Image5",
        [](client::ClientContext& context, QWidget* parent) -> std::unique_ptr<client::MenuWindow> {
            return std::make_unique<SyncMenuWindow>(context, parent);
        }};
}

}  // namespace velmor::sync
