#pragma once
// "Visita" (TfmNuevaVisita): the visit hub over VisitHub. It owns the visit's transaction and
// opens the order, quote and collection windows in it through the hub's hooks.
#include <memory>
#include <optional>

#include "client/sales/visit_hub.h"
#include "client/ui/context.h"
#include "platform/ui/window_base.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace velmor::client::visit {

class TfmNuevaVisita : public ui::TfmVirgen {
    Q_OBJECT
  public:
    explicit TfmNuevaVisita(ClientContext& context, QWidget* parent = nullptr);
    ~TfmNuevaVisita() override;

    sales::VisitHub& hub() { return *hub_; }
    db::Transaction& trTrans() { return *trTrans_; }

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
    QToolButton* Image3;         // "Nuevo Pedido"
    QToolButton* Image2;         // "Nuevo Cobro"
    QToolButton* btnCotizacion;  // "Cotización"
    QToolButton* fcImageBtn1;    // "Pedidos de la visita"
    QToolButton* fcImageBtn2;    // "Cobro de la visita"
    QToolButton* btnCotVisita;   // "Cotizaciones"
    QToolButton* ToolButton5;    // "Guardar Visita"
    QToolButton* ToolButton1;    // "Cancelar y salir"

  protected:
    void on_show() override;
    void on_close() override;

  private:
    // Runs a step of the hub; a database error is shown and the window reloads.
    void step(const std::function<void()>& action);
    void after_step();
    void fill_reasons(QComboBox* box, std::string_view tipo);
    void pick_reason(QComboBox* box, bool cobro);

    ClientContext& context_;
    std::optional<db::Transaction> trTrans_;
    std::unique_ptr<sales::VisitHub> hub_;
    bool loading_ = false;
};

}  // namespace velmor::client::visit
