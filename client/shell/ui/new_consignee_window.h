#pragma once
// "Nuevo Consignatario": a new delivery address of a customer, uploaded at the next
// synchronisation.
#include <cstdint>

#include "client/shell/new_consignee.h"
#include "client/shell/ui/new_address_window.h"

class QCheckBox;

namespace velmor::client {

// Object name TfmNuevoConsignatario.
class NewConsigneeWindow : public NewAddressWindow {
    Q_OBJECT
  public:
    NewConsigneeWindow(ClientContext& context, QWidget* parent = nullptr);

    // The customer of the address, set before showing; handed back when the window closes.
    std::int64_t IdCliente = 0;

    NewConsignee consignee;

    QLineEdit* NOMBRE_CONSIG;
    QLineEdit* CONTACTO;
    QCheckBox* USAR_PARA_FACTURAR;
    QCheckBox* USAR_PARA_ENVIOS;

    NewConsigneeFields fields() const;

  protected:
    void clear_own() override;
    void begin_row(db::Transaction& transaction) override;
    SaveOutcome save_row(db::Transaction& transaction) override;
    QLineEdit* name_field() const override { return NOMBRE_CONSIG; }
};

}  // namespace velmor::client
