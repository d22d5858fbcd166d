/*
 * Adds the name, the contact and the customer key to the shared address form and passes the
 * captured values to the NewCustomer object, which begins and saves the row.
 */
#include "client/shell/ui/new_customer_window.h"

#include <QFormLayout>
#include <QLineEdit>

namespace velmor::client {

NewCustomerWindow::NewCustomerWindow(ClientContext& context, QWidget* parent)
    : NewAddressWindow(context, QStringLiteral("Nuevo Cliente"), "TfmNuevoCliente", parent) {
    NOMBRE = line_field(form_box(), "NOMBRE", 200);
    CONTACTO1 = line_field(form_box(), "CONTACTO1", 50);
    form()->addRow(QStringLiteral("Nombre:"), NOMBRE);
    form()->addRow(QStringLiteral("Contacto1:"), CONTACTO1);
    add_rfc();
    add_address();
    // Made after the address, so it is the last field that Tab reaches.
    CLAVE_CLIENTE = line_field(form_box(), "CLAVE_CLIENTE", 20);
    form()->addRow(QStringLiteral("Clave principal del Cliente:"), CLAVE_CLIENTE);
}

NewCustomerFields NewCustomerWindow::fields() const {
    NewCustomerFields f;
    read_address(f);
    f.NOMBRE = text_of(NOMBRE);
    f.CONTACTO1 = text_of(CONTACTO1);
    f.CLAVE_CLIENTE = text_of(CLAVE_CLIENTE);
    return f;
}

void NewCustomerWindow::clear_own() {
    for (QLineEdit* edit : {NOMBRE, CONTACTO1, CLAVE_CLIENTE})
        edit->clear();
}

void NewCustomerWindow::begin_row(db::Transaction& transaction) {
    // The window is reused, so the identifier of the previous customer is cleared before a new row
    // begins.
    customer.CLIENTE_ID.reset();
    customer.begin(transaction);
}

SaveOutcome NewCustomerWindow::save_row(db::Transaction& transaction) {
    return customer.save(transaction, fields());
}

// Answers only for the key field that this window adds; the name and the street are still resolved
// by the base class.
QLineEdit* NewCustomerWindow::field_of(FormField field) const {
    if (field == FormField::ClaveCliente)
        return CLAVE_CLIENTE;
    return NewAddressWindow::field_of(field);
}

}  // namespace velmor::client
