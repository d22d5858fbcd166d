/*
 * Adds the name, the contact and the two usage check boxes to the shared address form and passes
 * the captured values to the NewConsignee object, which begins and saves the row. The base class
 * decides when each override runs.
 */
#include "client/shell/ui/new_consignee_window.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

namespace velmor::client {

NewConsigneeWindow::NewConsigneeWindow(ClientContext& context, QWidget* parent)
    : NewAddressWindow(context, QStringLiteral("Nuevo Consignatario"), "TfmNuevoConsignatario",
                       parent) {
    NOMBRE_CONSIG = line_field(form_box(), "NOMBRE_CONSIG", 200);
    CONTACTO = line_field(form_box(), "CONTACTO", 50);
    form()->addRow(QStringLiteral("Nombre:"), NOMBRE_CONSIG);
    form()->addRow(QStringLiteral("Contacto:"), CONTACTO);
    // The calls are split here so that the check boxes come between the R.F.C. and the address,
    // both on screen and in Tab order.
    add_rfc();
    USAR_PARA_FACTURAR =
        new QCheckBox(QStringLiteral("Usar la dirección para facturas"), form_box());
    USAR_PARA_FACTURAR->setObjectName(QStringLiteral("USAR_PARA_FACTURAR"));
    USAR_PARA_ENVIOS = new QCheckBox(QStringLiteral("Usar la dirección para   envíos"), form_box());
    USAR_PARA_ENVIOS->setObjectName(QStringLiteral("USAR_PARA_ENVIOS"));
    form()->addRow(QString(), USAR_PARA_FACTURAR);
    form()->addRow(QString(), USAR_PARA_ENVIOS);
    add_address();
}

NewConsigneeFields NewConsigneeWindow::fields() const {
    NewConsigneeFields f;
    read_address(f);
    f.NOMBRE_CONSIG = text_of(NOMBRE_CONSIG);
    f.CONTACTO = text_of(CONTACTO);
    f.USAR_PARA_FACTURAR = USAR_PARA_FACTURAR->isChecked();
    f.USAR_PARA_ENVIOS = USAR_PARA_ENVIOS->isChecked();
    return f;
}

void NewConsigneeWindow::clear_own() {
    NOMBRE_CONSIG->clear();
    CONTACTO->clear();
    USAR_PARA_FACTURAR->setChecked(false);
    USAR_PARA_ENVIOS->setChecked(false);
}

// Runs at each showing, so IdCliente must be set before then. The identifier left from an earlier
// showing is dropped first, so begin() does not start with it.
void NewConsigneeWindow::begin_row(db::Transaction& transaction) {
    consignee.DIR_CLI_ID.reset();
    consignee.begin(transaction, IdCliente);
}

SaveOutcome NewConsigneeWindow::save_row(db::Transaction& transaction) {
    return consignee.save(transaction, fields());
}

}  // namespace velmor::client
