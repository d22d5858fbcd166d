#pragma once
// "Nuevo Cliente": a customer the office does not have yet, uploaded at the next
// synchronisation.
#include <vector>

#include "client/ui/cities.h"
#include "client/ui/client_window.h"
#include "client/ui/new_customer.h"

class QComboBox;
class QLineEdit;
class QToolButton;

namespace velmor::client {

// The city chosen in a drop-down filled with the list; nullopt when none is.
std::optional<City> chosen_city(const QComboBox& combo, const std::vector<City>& cities);
// Fills the drop-down with the list, none chosen.
void fill_cities(QComboBox& combo, const std::vector<City>& cities);

// Object name TfmNuevoCliente.
class NewCustomerWindow : public ClientWindow {
    Q_OBJECT
  public:
    NewCustomerWindow(ClientContext& context, QWidget* parent = nullptr);

    NewCustomer customer;
    std::vector<City> cities;

    QLineEdit* NOMBRE;
    QLineEdit* CONTACTO1;
    QLineEdit* RFC_CURP;
    QComboBox* Ciudad;
    QLineEdit* COLONIA;
    QLineEdit* CODIGO_POSTAL;
    QLineEdit* NOMBRE_CALLE;
    QLineEdit* TELEFONO1;
    QLineEdit* NUM_EXTERIOR;
    QLineEdit* NUM_INTERIOR;
    QLineEdit* REFERENCIA;
    QLineEdit* CLAVE_CLIENTE;
    QToolButton* Guardar;
    QToolButton* Cancelar;

    NewCustomerFields fields() const;

  protected:
    void on_show() override;

  private:
    void save();
};

}  // namespace velmor::client
