#pragma once
// The base of "Nuevo Cliente" and "Nuevo Consignatario": "Guardar" and "Cancelar", the address
// fields both capture with the city list, and the showing and saving both do. Each window adds
// its own fields around the address and says how its row begins and saves.
#include <vector>

#include "client/shell/cities.h"
#include "client/shell/new_address.h"
#include "client/shell/ui/client_window.h"

class QComboBox;
class QFormLayout;
class QLineEdit;
class QToolButton;

namespace velmor::client {

// The city chosen in a drop-down filled with the list; nullopt when none is.
std::optional<City> chosen_city(const QComboBox& combo, const std::vector<City>& cities);
// Fills the drop-down with the list, none chosen.
void fill_cities(QComboBox& combo, const std::vector<City>& cities);

class NewAddressWindow : public ClientWindow {
    Q_OBJECT
  public:
    std::vector<City> cities;

    QLineEdit* RFC_CURP = nullptr;
    QComboBox* Ciudad = nullptr;
    QLineEdit* COLONIA = nullptr;
    QLineEdit* CODIGO_POSTAL = nullptr;
    QLineEdit* NOMBRE_CALLE = nullptr;
    QLineEdit* TELEFONO1 = nullptr;
    QLineEdit* NUM_EXTERIOR = nullptr;
    QLineEdit* NUM_INTERIOR = nullptr;
    QLineEdit* REFERENCIA = nullptr;
    QToolButton* Guardar;
    QToolButton* Cancelar;

  protected:
    NewAddressWindow(ClientContext& context, const QString& caption, const char* object_name,
                     QWidget* parent);

    // The form the fields go into, in the order they are made (the order Tab follows).
    QWidget* form_box() const { return form_box_; }
    QFormLayout* form() const { return form_; }
    // Makes "R.F.C.:"; then the city and the rest of the address, "Ciudad:" to "Referencia:".
    void add_rfc();
    void add_address();
    // The address as typed.
    void read_address(AddressFields& fields) const;

    // Each window's own part: its fields emptied, its row begun, its row saved, its name field.
    virtual void clear_own() = 0;
    virtual void begin_row(db::Transaction& transaction) = 0;
    virtual SaveOutcome save_row(db::Transaction& transaction) = 0;
    virtual QLineEdit* name_field() const = 0;
    // The field a refused save puts the focus on; nullptr: none.
    virtual QLineEdit* field_of(FormField field) const;

    void on_show() override;

  private:
    void save();

    QWidget* form_box_;
    QFormLayout* form_;
};

}  // namespace velmor::client
