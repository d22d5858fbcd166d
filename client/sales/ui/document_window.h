#pragma once
// "Pedido" (OrderWindow) and "Cotización" (QuoteWindow): the editor windows over DocumentEditor.
// They bind and show; the windows of the search, the quick capture, the prices and stock and the
// consignee choice are reached through the hooks below.
#include <functional>
#include <memory>

#include "client/sales/document_editor.h"
#include "client/sales/ui/lines_model.h"
#include "client/shell/context.h"
#include "client/visit/visit_context.h"
#include "platform/ui/window_base.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolButton;
class QWidget;

namespace velmor::client::sales {

class LineWindow;
class PriceBreakdownWindow;
class TotalsWindow;

class DocumentWindow : public ui::BaseWindow {
    Q_OBJECT
  public:
    DocumentWindow(ClientContext& context, const DocumentKind& kind, QWidget* parent = nullptr);
    ~DocumentWindow() override;

    // The caller's inputs: the transaction (the visit's trTrans or the list's own), the document
    // (0: a new one), the customer, the visit and the editor's way on the transaction.
    void prepare(db::Transaction& transaction, std::int64_t id, std::int64_t cliente_id,
                 std::int64_t visita_id, visit::TransactionMode mode);
    // Inside a visit: the visit's transaction, customer and visit.
    void prepare(visit::VisitContext& in_visit, std::int64_t id, visit::TransactionMode mode) {
        prepare(in_visit.transaction, id, in_visit.IdCliente, in_visit.IdVisita, mode);
    }
    // Shows the window modally; the saved document afterwards, 0 when a new one was cancelled.
    std::int64_t run();
    DocumentEditor* editor() const { return editor_.get(); }
    LinesModel& lines() { return lines_; }

    // Hooks of the windows that other parts of the program provide.
    std::function<void(DocumentWindow&, const DocumentEditor::CaptureResult&)> buscar_articulo;
    std::function<void(DocumentWindow&, std::int64_t cliente_id)> precios_existencias;
    std::function<std::int64_t(std::int64_t dir_consig_id, std::int64_t cliente_id)>
        elegir_consignatario;

    // Re-reads header, lines and credit figures; appended: a capture only added lines.
    void refresh(bool appended = false);
    // The line editor on a line (0: new) of an article.
    void open_line_editor(std::int64_t line_id, std::int64_t articulo_id, const std::string& clave,
                          const Decimal& units);
    // CapturaArticulo of the name box (the prices-and-stock window's "Agregar").
    void captura_por_nombre(const QString& nombre);
    std::int64_t current_line_id() const;

    QToolButton* Guardar;   // object name ToolButton1
    QToolButton* Cancelar;  // ToolButton2
    QWidget* PanelAlmacen;  // Panel4, the warehouse
    QComboBox* dbAlmacenes;
    QLineEdit* dbFecha;
    QLineEdit* dbFolio;
    QLineEdit* dbCliente;
    QPushButton* Consignatarios;  // Button1
    QLineEdit* dbOrdenCompra;
    QCheckBox* cbSustituirImp;
    QPlainTextEdit* dbObservaciones;
    QLabel* lblSaldoVencer;
    QLabel* lblSaldoVencido;
    QLabel* lblSaldo;
    QLabel* lblLimite;
    QLabel* lblDisponible;
    QPushButton* btnTotales;
    QLineEdit* eClaveArt;
    QLineEdit* eNombreArt;
    QTableView* dbgArticulos;         // over lines()
    QToolButton* AgregarPartida;      // ToolButton3
    QToolButton* ModificarPartida;    // ToolButton4
    QToolButton* EliminarPartida;     // ToolButton5
    QToolButton* Anterior;            // ToolButton9
    QToolButton* Siguiente;           // ToolButton10
    QToolButton* PreciosExistencias;  // ToolButton6
    QToolButton* btnPegarBusqueda;
    QToolButton* DesglosePrecio;  // ToolButton7, the price breakdown
    QLabel* lblImporteNeto;
    QLabel* lblImpuestos;
    QLabel* lblTotal;
    QLabel* lblPreciosCIVA;
    QLabel* lblDocumento;
    LineWindow* partida;
    PriceBreakdownWindow* desglose;
    TotalsWindow* totales;

  protected:
    void on_show() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  public:
    void reject() override;

  private:
    void capture(bool por_clave);
    void after_capture(const DocumentEditor::CaptureResult& result);
    void agregar_partida();
    void modificar_partida();
    void eliminar_partida();
    void ver_totales();
    void ver_desglose();
    void guardar();
    void cancelar();
    void consignatarios();
    void cell_edited(std::int64_t line_id, int column, const QString& text);
    void apply_pending_edit();
    void focus_grid_units();
    void apply_permissions();
    void show_error(const std::exception& e);

    ClientContext& context_;
    const DocumentKind& kind_;
    db::Transaction* transaction_ = nullptr;
    std::unique_ptr<DocumentEditor> editor_;
    LinesModel lines_;
    QFormLayout* header_form_ = nullptr;
    // A grid edit committed and not yet put through its rule.
    struct PendingEdit {
        std::int64_t line_id;
        int column;
        std::string text;
    };
    std::optional<PendingEdit> pending_;
    // The header's boxes are being filled: their signals are not edits.
    bool loading_ = false;
};

class OrderWindow : public DocumentWindow {
    Q_OBJECT
  public:
    explicit OrderWindow(ClientContext& context, QWidget* parent = nullptr)
        : DocumentWindow(context, kPedido, parent) {}
};

class QuoteWindow : public DocumentWindow {
    Q_OBJECT
  public:
    explicit QuoteWindow(ClientContext& context, QWidget* parent = nullptr)
        : DocumentWindow(context, kCotizacion, parent) {}
};

}  // namespace velmor::client::sales
