/*
 * Holds the form, the showing and the saving that the customer and consignee windows share. A
 * derived constructor adds its rows through add_rfc() and add_address(); each showing then empties
 * the fields, begins a row and loads the cities, and "Guardar" hands the typed values to
 * save_row(). The window closes as accepted only when that reports the row as saved.
 */
#include "client/shell/ui/new_address_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "client/shell/tables.h"
#include "platform/ui/messages.h"

namespace velmor::client {

// Row n of the drop-down must be element n of the list, as fill_cities() leaves it. With three
// cities, index 2 gives the last one, while -1 (no choice) and 3 give nullopt.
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
    // A combo box may select its first item by itself when filled from empty; the reset makes the
    // user choose a city.
    combo.setCurrentIndex(-1);
}

// Leaves the form without rows, because their order differs between the derived windows and their
// constructors add them.
NewAddressWindow::NewAddressWindow(ClientContext& context, const QString& caption,
                                   const char* object_name, QWidget* parent)
    : ClientWindow(context, caption, parent) {
    setObjectName(QString::fromUtf8(object_name));
    auto* tools = new QToolBar(this);
    Guardar = tool_button(tools, "Guardar", QStringLiteral("Guardar"), QStyle::SP_DialogSaveButton);
    Cancelar =
        tool_button(tools, "Cancelar", QStringLiteral("Cancelar"), QStyle::SP_DialogCancelButton);
    body()->insertWidget(0, tools);

    form_box_ = new QWidget(this);
    form_ = new QFormLayout(form_box_);
    body()->addWidget(form_box_);
    body()->addStretch(1);

    connect(Guardar, &QToolButton::clicked, this, &NewAddressWindow::save);
    connect(Cancelar, &QToolButton::clicked, this, &QDialog::reject);
}

// Separate from add_address() so that a window can put rows of its own between the two. Both must
// have been called before the first showing, since on_show() and read_address() use all these
// fields without a null check.
void NewAddressWindow::add_rfc() {
    RFC_CURP = line_field(form_box_, "RFC_CURP", 18);
    form_->addRow(QStringLiteral("R.F.C.:"), RFC_CURP);
}

void NewAddressWindow::add_address() {
    Ciudad = new QComboBox(form_box_);
    Ciudad->setObjectName(QStringLiteral("Ciudad"));
    Ciudad->setPlaceholderText(QStringLiteral(" "));
    COLONIA = line_field(form_box_, "COLONIA", 100);
    CODIGO_POSTAL = line_field(form_box_, "CODIGO_POSTAL", 10);
    NOMBRE_CALLE = line_field(form_box_, "NOMBRE_CALLE", 100);
    TELEFONO1 = line_field(form_box_, "TELEFONO1", 35);
    NUM_EXTERIOR = line_field(form_box_, "NUM_EXTERIOR", 10);
    NUM_INTERIOR = line_field(form_box_, "NUM_INTERIOR", 10);
    REFERENCIA = line_field(form_box_, "REFERENCIA", 100);
    form_->addRow(QStringLiteral("Ciudad:"), Ciudad);
    form_->addRow(QStringLiteral("Colonia:"), COLONIA);
    form_->addRow(QStringLiteral("CP:"), CODIGO_POSTAL);
    form_->addRow(QStringLiteral("Nombre Calle:"), NOMBRE_CALLE);
    form_->addRow(QStringLiteral("Teléfono:"), TELEFONO1);
    form_->addRow(QStringLiteral("No. Ext:"), NUM_EXTERIOR);
    form_->addRow(QStringLiteral("No. Int:"), NUM_INTERIOR);
    form_->addRow(QStringLiteral("Referencia:"), REFERENCIA);
}

// Fills only the shared part; the caller's fields() adds what its own window captures.
void NewAddressWindow::read_address(AddressFields& fields) const {
    fields.RFC_CURP = text_of(RFC_CURP);
    fields.city = chosen_city(*Ciudad, cities);
    fields.COLONIA = text_of(COLONIA);
    fields.CODIGO_POSTAL = text_of(CODIGO_POSTAL);
    fields.NOMBRE_CALLE = text_of(NOMBRE_CALLE);
    fields.TELEFONO1 = text_of(TELEFONO1);
    fields.NUM_EXTERIOR = text_of(NUM_EXTERIOR);
    fields.NUM_INTERIOR = text_of(NUM_INTERIOR);
    fields.REFERENCIA = text_of(REFERENCIA);
}

QLineEdit* NewAddressWindow::field_of(FormField field) const {
    switch (field) {
        case FormField::Nombre:
            return name_field();
        case FormField::NombreCalle:
            return NOMBRE_CALLE;
        // This form has no customer key field; a window that has one overrides field_of() and
        // answers this case itself.
        case FormField::ClaveCliente:
        case FormField::None:
            break;
    }
    return nullptr;
}

// The same window can be shown many times, so what was typed last time is cleared first. Beginning
// the row and loading the cities fail separately: after an error in the first, the city list is
// still loaded.
void NewAddressWindow::on_show() {
    for (QLineEdit* edit : {RFC_CURP, COLONIA, CODIGO_POSTAL, NOMBRE_CALLE, TELEFONO1, NUM_EXTERIOR,
                            NUM_INTERIOR, REFERENCIA})
        edit->clear();
    clear_own();
    cities.clear();
    Ciudad->clear();
    try {
        begin_row(transaction());
    } catch (const db::Error& e) {
        ui::error_box(e.what());
    }
    name_field()->setFocus();
    try {
        cities = tables::ciudades::all(transaction());
    } catch (const db::Error& e) {
        ui::error_box(e.what());
    }
    // Uses the same vector that read_address() later indexes, so the list and the drop-down must
    // change together.
    fill_cities(*Ciudad, cities);
}

// A database error or a refusal keeps the window open with the typed values. A refusal may also
// carry a message and a field to focus.
void NewAddressWindow::save() {
    SaveOutcome outcome;
    try {
        outcome = save_row(transaction());
    } catch (const db::Error& e) {
        ui::error_box(e.what());
        return;
    }
    if (outcome.saved) {
        accept();
        return;
    }
    if (outcome.message)
        ui::information(*outcome.message);
    if (QLineEdit* field = field_of(outcome.focus))
        field->setFocus();
}

}  // namespace velmor::client
