#pragma once
// "Nuevo Consignatario": a new delivery address of a customer, uploaded at the next
// synchronisation.
#include <vector>

#include "client/ui/cities.h"
#include "client/ui/client_window.h"
#include "client/ui/new_consignee.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace velmor::client {

// Object name TfmNuevoConsignatario.
class NewConsigneeWindow : public ClientWindow {
    Q_OBJECT
  public:
    NewConsigneeWindow(ClientContext& context, QWidget* parent = nullptr);

    // The customer of the address, set before showing; handed back when the window closes.
    std::int64_t IdCliente = 0;

    NewConsignee consignee;
    std::vector<City> cities;

    QLineEdit* NOMBRE_CONSIG;
    QLineEdit* CONTACTO;
    QLineEdit* RFC_CURP;
    QCheckBox* USAR_PARA_FACTURAR;
    QCheckBox* USAR_PARA_ENVIOS;
    QComboBox* Ciudad;
    QLineEdit* COLONIA;
    QLineEdit* CODIGO_POSTAL;
    QLineEdit* NOMBRE_CALLE;
    QLineEdit* TELEFONO1;
    QLineEdit* NUM_EXTERIOR;
    QLineEdit* NUM_INTERIOR;
    QLineEdit* REFERENCIA;
    QToolButton* Guardar;
    QToolButton* Cancelar;

    NewConsigneeFields fields() const;

  protected:
    void on_show() override;

  private:
    void save();
};

}  // namespace velmor::client
