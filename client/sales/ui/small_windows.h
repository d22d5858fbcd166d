#pragma once
// The small windows of the editors: the totals box, the unit price breakdown and the kit
// components of an order line.
#include <QDialog>

#include "client/sales/kit_components.h"
#include "client/sales/line_editor.h"
#include "client/ui/context.h"
#include "platform/ui/window_base.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace velmor::client::sales {

// "Ver totales": five amounts of the totals procedure, "Aceptar" closes.
class TfmTotales : public QDialog {
    Q_OBJECT
  public:
    explicit TfmTotales(QWidget* parent = nullptr);
    void fill(const TotalesBox& box);

    QLabel* lblSubtotal;
    QLabel* lblDscto;
    QLabel* lblImpteNeto;
    QLabel* lblImptos;
    QLabel* lblTotal;
    QPushButton* btnAceptar;
};

// "Desglose precio artículo": the breakdown of the current line's unit price; writes nothing.
class TfmDesglosePrecioUnit : public QDialog {
    Q_OBJECT
  public:
    explicit TfmDesglosePrecioUnit(QWidget* parent = nullptr);
    // Caption = the line's article name.
    void fill(const DocumentLine& line);

    QLabel* lbPrecioUnit;
    QLabel* lbDescuento;
    QLabel* lbPrecioNeto;
    QLabel* lbImpuesto;
    QLabel* lbPrecioImpto;
    QToolButton* Cerrar;
};
using TfmDesglosePrecioUnitCot = TfmDesglosePrecioUnit;

// "Componentes del juego": the component rows of a kit line.
class TfmComponentes : public ui::BaseWindow {
    Q_OBJECT
  public:
    TfmComponentes(ClientContext& context, QWidget* parent = nullptr);
    // The kit line to show; the rows are read when the window is shown.
    void set_line(KitComponents* components, const LineEditor::KitHeader& header);
    void reload();

    QLineEdit* eNombreJuego;
    QLineEdit* eUnidades;
    QLabel* lblUnidadeMedida;
    QTableWidget* dbDetalle;
    QToolButton* Reemplazar;  // "Reemplazar componente"
    QToolButton* btnAgregar;  // a component typed by hand; also Insert in the grid
    QToolButton* btnEliminar;
    QPushButton* bttnAceptar;

    // The article search in replacement mode: the chosen article id, 0 for none.
    std::function<std::int64_t()> elegir_reemplazo;

    // A new row at the end for the key and units of a component typed by hand.
    void add_row();

  protected:
    void on_show() override { reload(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void cell_changed(int row, int column);
    void add_typed(int row);
    std::int64_t current_id() const;

    KitComponents* components_ = nullptr;
    std::vector<KitComponent> rows_;
    bool loading_ = false;
};

}  // namespace velmor::client::sales
