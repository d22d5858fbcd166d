#pragma once
// "Pedidos" (object name TfmPedidos), the orders of the operation date, and "Cotizaciones"
// (TfmCotizaciones), the quotes: lists with the current document's lines and totals, from where
// a document is reopened in its editor, printed, and (quotes) deleted or converted into an order
// of the visit. The rules live in document_lists.h.
#include <functional>
#include <memory>

#include "client/sales/document_lists.h"
#include "client/shell/ui/client_window.h"
#include "client/visit/visit_context.h"
#include "platform/ui/grid_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace velmor::client::visit {
class DocumentEditors;
}

namespace velmor::client::sales {

// What the list hands the editor it opens.
struct EditorRequest {
    db::Transaction* transaction = nullptr;
    std::int64_t id = 0;
    std::int64_t IdCliente = 0;
    std::int64_t IdVisita = 0;
    visit::TransactionMode mode = visit::TransactionMode::Visita;
};

// The part both lists share: the documents, their lines, the filter, the footer and totals.
class DocumentList : public ClientWindow {
    Q_OBJECT
  public:
    DocumentList(ClientContext& context, const QString& caption, bool pedidos,
                 QWidget* parent = nullptr);
    ~DocumentList() override;

    std::int64_t IdCliente = 0;
    std::int64_t IdVisita = 0;
    // Who opened the list: the main menu (the list's own transaction, all customers) or a visit
    // (the visit's transaction, its customer).
    enum class Mode { MainMenu, Visit };
    Mode Modo = Mode::MainMenu;

    // The datasets read in the given transaction (the visit's, or the orders list's own).
    void AsignaTransaccion(db::Transaction& transaction) { bound_ = &transaction; }
    virtual void AjustaBotones() = 0;

    // The editor the list opens; the default opens the order or quote window with its searches,
    // prices and stock, consignees and component replacement.
    std::function<void(const EditorRequest&)> abre_editor;
    // The ticket printer; the default prints on the client's printer.
    std::function<void(std::int64_t id)> imprime_ticket;

    ui::QueryModel dsPedidos;
    ui::QueryModel dsPedidoDet;
    QLabel* lblFechaOperacion;
    QLabel* lblPreciosCIVA;
    QTableView* grid;
    QTableView* gridDetalle;
    QLineEdit* eFiltro;
    QPushButton* btnAplicarFiltro;
    QPushButton* btnAnterior;
    QPushButton* btnSiguiente;
    QPushButton* btnImprimir;
    QPushButton* btnModificar;
    QPushButton* btnLineaAnterior;
    QPushButton* btnLineaSiguiente;
    QLabel* lblPieTitulo;  // what the footer counts
    QLabel* lblPieEstatus;
    QLabel* lblPieFolio;
    QLabel* dbImporteNeto;
    QLabel* dbImpuestos;
    QLabel* dbTotal;
    QToolButton* Anterior;
    QToolButton* Regresar;

    std::int64_t current_id() const;
    std::string current_text(std::string_view field) const;
    bool select_id(std::int64_t id);

  protected:
    void on_show() override;
    void on_close() override { bound_ = nullptr; }
    db::Transaction& reading() { return bound_ ? *bound_ : transaction(); }
    QVBoxLayout* list_buttons() const { return list_buttons_; }
    QToolBar* toolbar() const { return tools_; }
    // Reloads and moves back to the same document and line.
    void CargaDocumentos();
    void reload_keeping_place();
    void open_editor(std::int64_t cliente_id);

  private:
    FiltroDocumentos filtro() const;
    void load_lines();
    void footer();
    void move(QTableView* view, const ui::QueryModel& model, int rows);

    bool pedidos_;
    std::string id_field_;
    db::Transaction* bound_ = nullptr;
    QToolBar* tools_;
    QVBoxLayout* list_buttons_;
    std::unique_ptr<visit::DocumentEditors> editors_;
};

class OrdersWindow : public DocumentList {
    Q_OBJECT
  public:
    explicit OrdersWindow(ClientContext& context, QWidget* parent = nullptr);
    void AjustaBotones() override;

    QToolButton* ModificarVisita;  // toolbar "Modificar" of the visit

  private:
    void modificar(bool visita);
};

class QuotesWindow : public DocumentList {
    Q_OBJECT
  public:
    explicit QuotesWindow(ClientContext& context, QWidget* parent = nullptr);
    void AjustaBotones() override;

    // Called after a conversion (the visit hub disables its "Cancelar y salir").
    std::function<void()> deshabilita_cancelar;
    // The new order's ticket ("TicketPedido"); the default prints on the client's printer.
    std::function<void(std::int64_t pedido_id)> imprime_pedido;

    QPushButton* btnEliminar;
    QPushButton* btnConvertir;

  private:
    void modificar();
    void eliminar();
    void convertir();
};

}  // namespace velmor::client::sales
