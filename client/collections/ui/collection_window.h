#pragma once
// "Cobro" (objectName TfmCobro): one collection of the visit, over the rules of Collection.
#include <functional>
#include <memory>

#include "client/collections/collection.h"
#include "client/shell/ui/client_window.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace velmor::client::collections {

class CollectionWindow : public ClientWindow {
    Q_OBJECT
  public:
    explicit CollectionWindow(ClientContext& context, QWidget* parent = nullptr);
    ~CollectionWindow() override;

    // Shows the window modally on the visit's transaction; the saved collection's id afterwards
    // (still uncommitted: the visit commits it), 0 when nothing remains of it.
    std::int64_t run(visit::VisitContext& visit);
    std::int64_t IdCobro() const { return collection_ ? collection_->IdCobro() : 0; }
    Collection* collection() const { return collection_.get(); }

    // Prints the collection's ticket ("TicketCobro"); the default prints on the client's printer.
    std::function<void(db::Transaction&, std::int64_t cobro_id)> imprime_ticket;

    QLineEdit* dbCliente;
    QLineEdit* dbSaldo;
    QLineEdit* dbEstatus;
    QLineEdit* dbSuspension;
    QLineEdit* dbFecha;
    QLineEdit* dbFolio;
    QLineEdit* dbObservaciones;
    QComboBox* cbFormaCobro;
    QLineEdit* dbImporte;
    QLineEdit* dbAnticipo;
    QLineEdit* dbFactura;
    QLineEdit* dbNoCheque;
    QLineEdit* dbBanco;
    QLineEdit* dbReferencia;
    QLabel* lblNoCheque;
    QLabel* lblBanco;
    QLabel* lblReferencia;
    QToolButton* Guardar;
    QToolButton* Cancelar;

  protected:
    void on_show() override;
    void on_close() override;

  private:
    DatosCobro datos() const;
    void forma_elegida();
    void post_field();
    void guardar();
    void cancelar();
    void focus(Campo campo);
    void show_fields(const CamposForma& campos);

    visit::VisitContext* visit_ = nullptr;
    std::unique_ptr<Collection> collection_;
    std::vector<FormaCobro> formas_;
};

}  // namespace velmor::client::collections
