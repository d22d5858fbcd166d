/*
 * Dialog that collects a new customer and passes it to the NewCustomer it holds, with two helpers
 * that keep a city combo and its list in step, used by the address dialog as well. on_show empties
 * the form, begins a new row and loads the cities; save sends what fields gathers to
 * customer.save, then closes on success or shows the message and puts the focus on the input to
 * correct.
 */
#include "client/ui/new_customer_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "platform/ui/messages.h"

namespace velmor::client {
// The combo index doubles as the index into the list, so both must come from the same load and
// keep the same order. With three cities, index 2 gives the third, while -1 (none chosen) and 3
// give nullopt.
std::optional<City> chosen_city(const QComboBox& combo, const std::vector<City>& cities) {
    const int index = combo.currentIndex();
    if (index < 0 || index >= static_cast<int>(cities.size()))
        return std::nullopt;
    return cities[static_cast<std::size_t>(index)];
}

void fill_cities(QComboBox& combo, const std::vector<City>& cities) {
    combo.clear();
    for (const City& city : cities)
        combo.addItem(QString::fromStdString(city.CIUDAD));
    // Qt can make the first item added to an empty combo the current one; without this line a user
    // who chose nothing would save the first city.
    combo.setCurrentIndex(-1);
}

NewCustomerWindow::NewCustomerWindow(ClientContext& context, QWidget* parent)
    : ClientWindow(context, QStringLiteral("Nuevo Cliente"), parent) {
    setObjectName(QStringLiteral("TfmNuevoCliente"));
    auto* tools = new QToolBar(this);
    Guardar = tool_button(tools, "Guardar", QStringLiteral("Guardar"), QStyle::SP_DialogSaveButton);
    Cancelar =
        tool_button(tools, "Cancelar", QStringLiteral("Cancelar"), QStyle::SP_DialogCancelButton);
    body()->insertWidget(0, tools);

    auto* form_box = new QWidget(this);
    auto* form = new QFormLayout(form_box);
    NOMBRE = line_field(form_box, "NOMBRE", 200);
    CONTACTO1 = line_field(form_box, "CONTACTO1", 50);
    RFC_CURP = line_field(form_box, "RFC_CURP", 18);
    Ciudad = new QComboBox(form_box);
    Ciudad->setObjectName(QStringLiteral("Ciudad"));
    Ciudad->setPlaceholderText(QStringLiteral(" "));
    COLONIA = line_field(form_box, "COLONIA", 100);
    CODIGO_POSTAL = line_field(form_box, "CODIGO_POSTAL", 10);
    NOMBRE_CALLE = line_field(form_box, "NOMBRE_CALLE", 100);
    TELEFONO1 = line_field(form_box, "TELEFONO1", 35);
    NUM_EXTERIOR = line_field(form_box, "NUM_EXTERIOR", 10);
    NUM_INTERIOR = line_field(form_box, "NUM_INTERIOR", 10);
    REFERENCIA = line_field(form_box, "REFERENCIA", 100);
    CLAVE_CLIENTE = line_field(form_box, "CLAVE_CLIENTE", 20);
    form->addRow(QStringLiteral("Nombre:"), NOMBRE);
    form->addRow(QStringLiteral("Contacto1:"), CONTACTO1);
    form->addRow(QStringLiteral("R.F.C.:"), RFC_CURP);
    form->addRow(QStringLiteral("Ciudad:"), Ciudad);
    form->addRow(QStringLiteral("Colonia:"), COLONIA);
    form->addRow(QStringLiteral("CP:"), CODIGO_POSTAL);
    form->addRow(QStringLiteral("Nombre Calle:"), NOMBRE_CALLE);
    form->addRow(QStringLiteral("Teléfono:"), TELEFONO1);
    form->addRow(QStringLiteral("No. Ext:"), NUM_EXTERIOR);
    form->addRow(QStringLiteral("No. Int:"), NUM_INTERIOR);
    form->addRow(QStringLiteral("Referencia:"), REFERENCIA);
    form->addRow(QStringLiteral("Clave principal del Cliente:"), CLAVE_CLIENTE);
    body()->addWidget(form_box);
    body()->addStretch(1);

    connect(Guardar, &QToolButton::clicked, this, &NewCustomerWindow::save);
    // Goes to the dialog's own reject and not through save, so the typed values are not written.
    connect(Cancelar, &QToolButton::clicked, this, &QDialog::reject);
}

NewCustomerFields NewCustomerWindow::fields() const {
    NewCustomerFields f;
    f.NOMBRE = text_of(NOMBRE);
    f.CONTACTO1 = text_of(CONTACTO1);
    f.RFC_CURP = text_of(RFC_CURP);
    f.city = chosen_city(*Ciudad, cities);
    f.COLONIA = text_of(COLONIA);
    f.CODIGO_POSTAL = text_of(CODIGO_POSTAL);
    f.NOMBRE_CALLE = text_of(NOMBRE_CALLE);
    f.TELEFONO1 = text_of(TELEFONO1);
    f.NUM_EXTERIOR = text_of(NUM_EXTERIOR);
    f.NUM_INTERIOR = text_of(NUM_INTERIOR);
    f.REFERENCIA = text_of(REFERENCIA);
    f.CLAVE_CLIENTE = text_of(CLAVE_CLIENTE);
    return f;
}

void NewCustomerWindow::on_show() {
    for (QLineEdit* edit : {NOMBRE, CONTACTO1, RFC_CURP, COLONIA, CODIGO_POSTAL, NOMBRE_CALLE,
                            TELEFONO1, NUM_EXTERIOR, NUM_INTERIOR, REFERENCIA, CLAVE_CLIENTE})
        edit->clear();
    cities.clear();
    Ciudad->clear();
    // Makes the model forget the customer of an earlier showing; if no new id can be had, store
    // finds none and calls begin itself.
    customer.CLIENTE_ID.reset();
    try {
        // The row is inserted on showing, before anything is typed, and begin does not commit it;
        // that is left to save.
        customer.begin(transaction());
    } catch (const db::Error& e) {
        ui::error_box(e.what());
    }
    NOMBRE->setFocus();
    // Kept apart from the try above, so a failed begin does not cost the user the city list. On an
    // error here the cleared list stays empty and no city can be chosen.
    try {
        cities = load_cities(transaction());
    } catch (const db::Error& e) {
        ui::error_box(e.what());
    }
    fill_cities(*Ciudad, cities);
}

void NewCustomerWindow::save() {
    SaveOutcome outcome;
    try {
        outcome = customer.save(transaction(), fields());
    } catch (const db::Error& e) {
        // Returns with the form untouched, so the typed values are still there for another
        // attempt.
        ui::error_box(e.what());
        return;
    }
    if (outcome.saved) {
        accept();
        return;
    }
    if (outcome.message)
        ui::information(*outcome.message);
    // There is no default, so a compiler can warn when FormField gains a value that is not handled
    // here.
    switch (outcome.focus) {
        case FormField::Nombre:
            NOMBRE->setFocus();
            break;
        case FormField::NombreCalle:
            NOMBRE_CALLE->setFocus();
            break;
        case FormField::ClaveCliente:
            CLAVE_CLIENTE->setFocus();
            break;
        case FormField::None:
            break;
    }
}

}  // namespace velmor::client
