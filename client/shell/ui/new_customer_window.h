#pragma once
// "Nuevo Cliente": a customer the office does not have yet, uploaded at the next
// synchronisation.
#include "client/shell/new_customer.h"
#include "client/shell/ui/new_address_window.h"

namespace velmor::client {

// Object name TfmNuevoCliente.
class NewCustomerWindow : public NewAddressWindow {
    Q_OBJECT
  public:
    NewCustomerWindow(ClientContext& context, QWidget* parent = nullptr);

    NewCustomer customer;

    QLineEdit* NOMBRE;
    QLineEdit* CONTACTO1;
    QLineEdit* CLAVE_CLIENTE;

    NewCustomerFields fields() const;

  protected:
    void clear_own() override;
    void begin_row(db::Transaction& transaction) override;
    SaveOutcome save_row(db::Transaction& transaction) override;
    QLineEdit* name_field() const override { return NOMBRE; }
    QLineEdit* field_of(FormField field) const override;
};

}  // namespace velmor::client
