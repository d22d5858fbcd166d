#pragma once
// "Visita" (object name TfmNuevaVisita): the visit hub over VisitHub. It owns the visit's
// transaction and opens the order, quote and collection windows in it through the hub's hooks.
#include <memory>
#include <optional>

#include "client/shell/context.h"
#include "client/visit/visit_hub.h"
#include "platform/ui/window_base.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace velmor::client::visit {

class VisitWindow : public ui::BaseWindow {
    Q_OBJECT
  public:
    explicit VisitWindow(ClientContext& context, QWidget* parent = nullptr);
    ~VisitWindow() override;

    VisitHub& hub() { return *hub_; }
    db::Transaction& visit_transaction() { return *visit_transaction_; }

    // The opening contract: a new visit of the customer, shown modally.
    void open_visit(std::int64_t cliente_id);
    // Re-reads the visit row, the credit figures and the buttons.
    void load();

    QLabel* dbNombre;
    QComboBox* dbEstatus;
    QLabel* dbContacto;
    QLabel* dbTelefono;
    QLabel* dbEmail;
    QLabel* dbDireccion;
    QLabel* dbCiudad;
    QLabel* dbSaldoPorVencer;
    QLabel* dbLimiteCredito;
    QLabel* dbLimiteDisponible;
    QLabel* dbSaldoVencido;
    QLabel* dbSaldo;
    QPlainTextEdit* dbObservaciones;
    QCheckBox* dbInefectiva;
    QCheckBox* dbInefectiva2;
    QComboBox* dbMotivo;
    QComboBox* dbMotivo2;
    QLabel* dbCobrosTotal;
    QLabel* dbPedidosTotal;
    QLabel* dbHoraInicio;
    QLabel* dbHoraFin;
    QToolButton* NuevoPedido;
    QToolButton* NuevoCobro;
    QToolButton* btnCotizacion;  // "Cotización"
    QToolButton* PedidosVisita;  // "Pedidos de la visita"
    QToolButton* CobrosVisita;   // "Cobro de la visita"
    QToolButton* Cotizaciones;
    QToolButton* GuardarVisita;
    QToolButton* CancelarYSalir;  // "Cancelar y salir"

  protected:
    void on_show() override;
    void on_close() override;

  private:
    // Runs a step of the hub; a database error is shown and the window reloads.
    void step(const std::function<void()>& action);
    // Runs a step that answers boxes: they are shown in order, before the reload.
    VisitHub::Step told(const std::function<VisitHub::Step()>& action);
    void after_step();
    void fill_reasons(QComboBox* box, MotivoTipo tipo);
    void pick_reason(QComboBox* box, bool cobro);

    ClientContext& context_;
    std::optional<db::Transaction> visit_transaction_;
    std::unique_ptr<VisitHub> hub_;
    bool loading_ = false;
};

}  // namespace velmor::client::visit
