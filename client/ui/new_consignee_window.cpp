/*
 * Dialog that collects a new address of one customer and passes it to the NewConsignee it holds.
 * on_show empties the form, starts a fresh row for IdCliente and loads the city list. save gathers
 * the inputs through fields, hands them to consignee.save and either closes or shows the refusal
 * and moves the focus. IdCliente must be set before showing, because on_show is where it is read.
 * A db::Error from these steps ends in a message box and does not leave the window.
 */
#include "client/ui/new_consignee_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "client/ui/new_customer_window.h"
#include "platform/ui/messages.h"

namespace velmor::client {
NewConsigneeWindow::NewConsigneeWindow(ClientContext& context, QWidget* parent)
    : ClientWindow(context, QStringLiteral("Nuevo Consignatario"), parent) {
    setObjectName(QStringLiteral("TfmNuevoConsignatario"));
    auto* tools = new QToolBar(this);
    Guardar = tool_button(tools, "Guardar", QStringLiteral("Guardar"), QStyle::SP_DialogSaveButton);
    Cancelar =
        tool_button(tools, "Cancelar", QStringLiteral("Cancelar"), QStyle::SP_DialogCancelButton);
    // Index 0 puts the toolbar ahead of whatever the body layout already holds.
    body()->insertWidget(0, tools);

    auto* form_box = new QWidget(this);
    auto* form = new QFormLayout(form_box);
    NOMBRE_CONSIG = line_field(form_box, "NOMBRE_CONSIG", 200);
    CONTACTO = line_field(form_box, "CONTACTO", 50);
    RFC_CURP = line_field(form_box, "RFC_CURP", 18);
    USAR_PARA_FACTURAR = new QCheckBox(QStringLiteral("Usar la dirección para facturas"), form_box);
    USAR_PARA_FACTURAR->setObjectName(QStringLiteral("USAR_PARA_FACTURAR"));
    USAR_PARA_ENVIOS = new QCheckBox(QStringLiteral("Usar la dirección para   envíos"), form_box);
    USAR_PARA_ENVIOS->setObjectName(QStringLiteral("USAR_PARA_ENVIOS"));
    Ciudad = new QComboBox(form_box);
    Ciudad->setObjectName(QStringLiteral("Ciudad"));
    // Shown while no entry is current, which is the state fill_cities leaves the combo in.
    Ciudad->setPlaceholderText(QStringLiteral(" "));
    COLONIA = line_field(form_box, "COLONIA", 100);
    CODIGO_POSTAL = line_field(form_box, "CODIGO_POSTAL", 10);
    NOMBRE_CALLE = line_field(form_box, "NOMBRE_CALLE", 100);
    TELEFONO1 = line_field(form_box, "TELEFONO1", 35);
    NUM_EXTERIOR = line_field(form_box, "NUM_EXTERIOR", 10);
    NUM_INTERIOR = line_field(form_box, "NUM_INTERIOR", 10);
    REFERENCIA = line_field(form_box, "REFERENCIA", 100);
    form->addRow(QStringLiteral("Nombre:"), NOMBRE_CONSIG);
    form->addRow(QStringLiteral("Contacto:"), CONTACTO);
    form->addRow(QStringLiteral("R.F.C.:"), RFC_CURP);
    form->addRow(QString(), USAR_PARA_FACTURAR);
    form->addRow(QString(), USAR_PARA_ENVIOS);
    form->addRow(QStringLiteral("Ciudad:"), Ciudad);
    form->addRow(QStringLiteral("Colonia:"), COLONIA);
    form->addRow(QStringLiteral("CP:"), CODIGO_POSTAL);
    form->addRow(QStringLiteral("Nombre Calle:"), NOMBRE_CALLE);
    form->addRow(QStringLiteral("Teléfono:"), TELEFONO1);
    form->addRow(QStringLiteral("No. Ext:"), NUM_EXTERIOR);
    form->addRow(QStringLiteral("No. Int:"), NUM_INTERIOR);
    form->addRow(QStringLiteral("Referencia:"), REFERENCIA);
    body()->addWidget(form_box);
    body()->addStretch(1);

    connect(Guardar, &QToolButton::clicked, this, &NewConsigneeWindow::save);
    connect(Cancelar, &QToolButton::clicked, this, &QDialog::reject);
}

NewConsigneeFields NewConsigneeWindow::fields() const {
    NewConsigneeFields f;
    f.NOMBRE_CONSIG = text_of(NOMBRE_CONSIG);
    f.CONTACTO = text_of(CONTACTO);
    f.RFC_CURP = text_of(RFC_CURP);
    f.USAR_PARA_FACTURAR = USAR_PARA_FACTURAR->isChecked();
    f.USAR_PARA_ENVIOS = USAR_PARA_ENVIOS->isChecked();
    // Looks the city up by position, so cities must keep the order in which fill_cities put it in
    // the combo.
    f.city = chosen_city(*Ciudad, cities);
    f.COLONIA = text_of(COLONIA);
    f.CODIGO_POSTAL = text_of(CODIGO_POSTAL);
    f.NOMBRE_CALLE = text_of(NOMBRE_CALLE);
    f.TELEFONO1 = text_of(TELEFONO1);
    f.NUM_EXTERIOR = text_of(NUM_EXTERIOR);
    f.NUM_INTERIOR = text_of(NUM_INTERIOR);
    f.REFERENCIA = text_of(REFERENCIA);
    return f;
}

void NewConsigneeWindow::on_show() {
    for (QLineEdit* edit : {NOMBRE_CONSIG, CONTACTO, RFC_CURP, COLONIA, CODIGO_POSTAL, NOMBRE_CALLE,
                            TELEFONO1, NUM_EXTERIOR, NUM_INTERIOR, REFERENCIA})
        edit->clear();
    USAR_PARA_FACTURAR->setChecked(false);
    USAR_PARA_ENVIOS->setChecked(false);
    // Emptied along with the combo, so that an old list cannot answer for the chosen index if
    // loading fails below.
    cities.clear();
    Ciudad->clear();
    // If begin then fails to get an id, store sees none and calls begin again, rather than
    // updating the row of an earlier showing.
    consignee.DIR_CLI_ID.reset();
    try {
        consignee.begin(transaction(), IdCliente);
    } catch (const db::Error& e) {
        ui::error_box(e.what());
    }
    NOMBRE_CONSIG->setFocus();
    // A try of its own, so the list is loaded even when begin has failed. If loading throws,
    // cities stays empty and fill_cities leaves a combo with nothing to choose.
    try {
        cities = load_cities(transaction());
    } catch (const db::Error& e) {
        ui::error_box(e.what());
    }
    fill_cities(*Ciudad, cities);
}

void NewConsigneeWindow::save() {
    SaveOutcome outcome;
    try {
        outcome = consignee.save(transaction(), fields());
    } catch (const db::Error& e) {
        // The window stays open with the typed text, so the user can try again.
        ui::error_box(e.what());
        return;
    }
    if (outcome.saved) {
        accept();
        return;
    }
    if (outcome.message)
        ui::information(*outcome.message);
    // NewConsignee::save names only these two inputs when it refuses.
    if (outcome.focus == FormField::NombreCalle)
        NOMBRE_CALLE->setFocus();
    else if (outcome.focus == FormField::Nombre)
        NOMBRE_CONSIG->setFocus();
}

}  // namespace velmor::client
