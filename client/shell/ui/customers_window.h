#pragma once
// "Clientes": the agent finds the customer in front of him by name, visit day or the barcode
// of his card, sees his credit situation and opens from there a new visit, his orders or
// collections, or the capture of a new customer or delivery address.
#include <map>
#include <memory>
#include <string>

#include "client/shell/customers.h"
#include "client/shell/ui/client_window.h"

class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;

namespace velmor::client {

class NewCustomerWindow;
class NewConsigneeWindow;

// "Clientes" (object name TfmClientes).
class CustomersWindow : public ClientWindow {
    Q_OBJECT
  public:
    CustomersWindow(ClientContext& context, QWidget* parent = nullptr);
    ~CustomersWindow() override;

    // The list after the new-customer and new-consignee windows, and at each showing.
    void RefrescaClientes();
    // The visit hub for the current customer, a new visit.
    void AbreNuevaVisita();

    // The list, its filters, IdClienteUbicar and CodigoLeido (kept for the whole run).
    CustomerSearch search;

    // The id of the current customer; 0 when none.
    std::int64_t current_customer() const;
    // The panel's text of a column of the current customer ("ESTATUS" by its name).
    QString panel_text(const char* field) const;

    QTableView* dbComponentes;  // the list of customers
    QLineEdit* eNombreBusc;
    QLineEdit* eDiaVisita;
    QToolButton* Inicio;
    QToolButton* NuevaVisita;
    QToolButton* Pedidos;
    QToolButton* Cobros;
    QToolButton* AplicarFiltro;
    QToolButton* Anterior;
    QToolButton* Siguiente;
    QToolButton* NuevoCliente;
    QToolButton* NuevoConsignatario;
    QToolButton* LeerCodigo;

    NewCustomerWindow& new_customer_window() const { return *new_customer_; }
    NewConsigneeWindow& new_consignee_window() const { return *new_consignee_; }

  protected:
    void on_show() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void make_current(int row);
    void show_current();
    void move_by(int rows);
    void run_search();
    void apply_filter();
    void read_barcode();
    void new_visit(bool from_list);
    void open_for_customer(const ClientContext::CustomerOpener& opener);
    void add_customer();
    void add_consignee();
    void restart();
    // The list and the panel read again after a window that may have changed the customer.
    void reread(std::int64_t customer);

    std::unique_ptr<NewCustomerWindow> new_customer_;
    std::unique_ptr<NewConsigneeWindow> new_consignee_;
    std::map<std::string, QLabel*> panel_;
    bool fitted_ = false;
};

}  // namespace velmor::client
