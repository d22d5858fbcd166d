#pragma once
// "Agregar partida": the line editor window of orders (LineWindow) and quotes
// (TfmAgregarPartidaCot) over LineEditor.
#include <array>
#include <memory>

#include "client/sales/line_editor.h"
#include "client/shell/context.h"
#include "platform/ui/window_base.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace velmor::client::sales {

class KitComponentsWindow;

class LineWindow : public ui::BaseWindow {
    Q_OBJECT
  public:
    LineWindow(ClientContext& context, QWidget* parent = nullptr);
    ~LineWindow() override;

    // The line to edit (line_id 0: a new one) in the document; read back line_id afterwards.
    void prepare(DocumentEditor& document, std::int64_t line_id, std::int64_t articulo_id,
                 std::int64_t cliente_id, const std::string& clave, const Decimal& units);
    LineEditor* editor() const { return editor_.get(); }
    // Shows the window modally; the line's id afterwards (0: no line).
    std::int64_t run();

    QToolButton* Agregar;   // object name ToolButton1; "Modificar" on an existing line
    QToolButton* Cancelar;  // ToolButton3
    QLineEdit* dbNombre;
    QLineEdit* dbUnidades;
    QLineEdit* dbPrecio;
    QLineEdit* dbDscto;
    QLineEdit* dbTotal;
    QLineEdit* dbTotalConIva;
    QPlainTextEdit* dbmNotas;
    QPushButton* btnComJue;
    QWidget* pnlPrecios;
    QLabel* lblTituloPrecios;
    std::array<QLabel*, 5> lblPrecio{};
    std::array<QLineEdit*, 5> dbPrecioN{};
    std::array<QPushButton*, 5> btnPrecio{};
    QLineEdit* dbDsctoCli;
    QLineEdit* dbDsctoProm;
    QLineEdit* dbDsctoVol;
    QLineEdit* dbDsctoNeto;
    KitComponentsWindow* componentes;

    void refresh();

  protected:
    void on_show() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void units_left();
    void agregar();
    void cancelar();
    void show_components();

    std::unique_ptr<LineEditor> editor_;
    DocumentEditor* document_ = nullptr;
    bool refused_ = false;
};

}  // namespace velmor::client::sales
