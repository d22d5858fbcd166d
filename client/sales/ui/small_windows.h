#pragma once
// The small windows of the editors: the totals box, the unit price breakdown and the kit
// components of an order line.
#include <QDialog>

#include "client/sales/kit_components.h"
#include "client/sales/line_editor.h"
#include "client/shell/context.h"
#include "platform/ui/window_base.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace velmor::client::sales {

// "Ver totales" (object name TfmTotales): five amounts of the totals procedure, "Aceptar" closes.
class TotalsWindow : public QDialog {
    Q_OBJECT
  public:
    explicit TotalsWindow(QWidget* parent = nullptr);
    void fill(const TotalesBox& box);

    QLabel* lblSubtotal;
    QLabel* lblDscto;
    QLabel* lblImpteNeto;
    QLabel* lblImptos;
    QLabel* lblTotal;
    QPushButton* btnAceptar;
};

// "Desglose precio artículo" (object name TfmDesglosePrecioUnit): the breakdown of the current
// line's unit price; writes nothing.
class PriceBreakdownWindow : public QDialog {
    Q_OBJECT
  public:
    explicit PriceBreakdownWindow(QWidget* parent = nullptr);
    // Caption = the line's article name.
    void fill(const DocumentLine& line);

    QLabel* lbPrecioUnit;
    QLabel* lbDescuento;
    QLabel* lbPrecioNeto;
    QLabel* lbImpuesto;
    QLabel* lbPrecioImpto;
    QToolButton* Cerrar;  // object name Image5
};

// "Componentes del juego" (object name TfmComponentes): the component rows of a kit line.
class KitComponentsWindow : public ui::BaseWindow {
    Q_OBJECT
  public:
    KitComponentsWindow(ClientContext& context, QWidget* parent = nullptr);
    // The kit line to show; the rows are read when the window is shown.
    void set_line(KitComponents* components, const LineEditor::KitHeader& header);
    void reload();

    QLineEdit* eNombreJuego;
    QLineEdit* eUnidades;
    QLabel* lblUnidadeMedida;
    QTableWidget* dbDetalle;
    QToolButton* Reemplazar;  // "Reemplazar componente", object name ToolButton3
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
