#pragma once
// The article windows of a visit's documents, thin over their controllers: "Buscar artículo" for
// order lines (and kit component replacement) and for quote lines, the quick capture of several
// articles, "Precios y existencias" and the consignee choice.
#include <memory>
#include <optional>

#include "client/sales/article_search.h"
#include "client/sales/consignee_choice.h"
#include "client/sales/quick_capture.h"
#include "client/shell/context.h"
#include "platform/ui/window_base.h"

class QCheckBox;
class QComboBox;
class QIdentityProxyModel;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace velmor::client::visit {

using sales::ArticleSearch;
using sales::SearchFocus;

// "Buscar artículo": the line search of orders (object name TfmBuscaArticulo) and quotes
// (TfmBuscaArticuloCot), and the quick capture (TfmBuscaArticulo1) when given one.
class ArticleSearchWindow : public ui::BaseWindow {
    Q_OBJECT
  public:
    explicit ArticleSearchWindow(ClientContext& context, QWidget* parent = nullptr);
    ~ArticleSearchWindow() override;

    // The search on the document's transaction, then shown modally.
    ArticleSearch& prepare(db::Transaction& transaction);
    // The quick capture of the order; "Seleccionar artículo" adds the typed quantities.
    sales::QuickCapture& prepare_quick(sales::DocumentEditor& order);
    ArticleSearch* search() const { return search_; }
    sales::QuickCapture* quick() const { return quick_.get(); }
    int current_row() const;

    QLineEdit* eClaveArt;  // object name Edit1
    QLineEdit* eNombreArt;
    QToolButton* AplicarFiltro;
    QToolButton* Anterior;
    QToolButton* Siguiente;
    QToolButton* btnPegarBusqueda;
    QToolButton* Seleccionar;  // "Seleccionar artículo"
    QToolButton* Cancelar;
    QLabel* lblAlmacen1;
    QLabel* lblAlmacen2;
    QLabel* lblAlmacen3;
    QLabel* dbeAlmacen1;
    QLabel* dbeAlmacen2;
    QLabel* dbeAlmacen3;
    QTableView* dbComponentes;

  protected:
    void on_show() override;
    void on_close() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void bind();
    void apply(SearchFocus focus);
    void move_by(int rows);
    void show_warehouses();
    void devuelve();
    void selecciona();

    ClientContext& context_;
    std::unique_ptr<ArticleSearch> own_search_;
    std::unique_ptr<sales::QuickCapture> quick_;
    ArticleSearch* search_ = nullptr;
    std::unique_ptr<QIdentityProxyModel> quantities_;
    QItemSelectionModel* watched_selection_ = nullptr;
};

// "Precios y existencias" (object name TfmPreciosExis).
class PriceLookupWindow : public ui::BaseWindow {
    Q_OBJECT
  public:
    explicit PriceLookupWindow(ClientContext& context, QWidget* parent = nullptr);
    ~PriceLookupWindow() override;

    sales::PriceLookup& prepare(db::Transaction& transaction, std::int64_t cliente_id);
    sales::PriceLookup* lookup() const { return lookup_.get(); }
    // "Agregar": the name handed over; nullopt while none.
    const std::optional<std::string>& nombre() const { return nombre_; }

    QLineEdit* dbeClaArt;
    QLineEdit* dbeNombreArt;
    QCheckBox* cbImptoEnPrecio;
    QCheckBox* cbSoloArtConExis;
    QPushButton* btnBuscar;
    QTableView* wwDBGrid1;
    QLabel* dbeAlmacen1;
    QLabel* dbeAlmacen2;
    QLabel* dbeAlmacen3;
    QPushButton* Agregar;
    QPushButton* Cancelar;

  protected:
    void on_show() override;

  private:
    void buscar();
    void apply(SearchFocus focus);
    void agregar();
    void show_warehouses();

    std::unique_ptr<sales::PriceLookup> lookup_;
    std::optional<std::string> nombre_;
};

// "Otras direcciones (Consignatarios)" (object name TForm5).
class ConsigneeChoiceWindow : public ui::BaseWindow {
    Q_OBJECT
  public:
    explicit ConsigneeChoiceWindow(ClientContext& context, QWidget* parent = nullptr);
    ~ConsigneeChoiceWindow() override;

    // Shows the window; the consignee id handed back.
    std::int64_t choose(db::Transaction& transaction, std::int64_t cliente_id,
                        std::int64_t consignatario_id);
    sales::ConsigneeChoice* choice() const { return choice_.get(); }

    QComboBox* dbConsig;
    // The chosen consignee's name, "R.F.C.:" and street (object names Label2 to Label4).
    QLabel* lblNombre;
    QLabel* lblRfc;
    QLabel* lblCalle;
    QPushButton* Aceptar;
    QPushButton* Cancelar;

  protected:
    void on_show() override;

  private:
    void muestra();
    void show_labels();

    std::unique_ptr<sales::ConsigneeChoice> choice_;
    std::int64_t result_ = 0;
};

}  // namespace velmor::client::visit
