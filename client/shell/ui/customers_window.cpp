/*
 * Shows the customer list with its search fields and a detail panel, and opens other windows for
 * the current customer. Buttons, keys and the barcode reader all lead to a CustomerSearch call,
 * which fills the list in the window's own transaction; make_current then picks a row and
 * show_current copies it to the panel. After another window closes, the transaction is restarted
 * before the list is read again, because the old snapshot would hide what that window committed.
 * Database errors end in a message box, and the window stays usable.
 */
#include "client/shell/ui/customers_window.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableView>

#include "client/shell/ui/new_consignee_window.h"
#include "client/shell/ui/new_customer_window.h"
#include "platform/ui/messages.h"
#include "platform/ui/screen_fit.h"

namespace velmor::client {
namespace {

// One line of the detail panel. The field is the column asked of the search, and also the label's
// object name and its key in panel_, so tests and panel_text find it by that name.
struct PanelRow {
    const char* field;
    const char* caption;
};

// The order here is the order on screen. A further column needs just a row here, provided
// search.panel_text knows it.
constexpr PanelRow kPanel[] = {
    {"NOMBRE", "Nombre:"},
    {"ESTATUS", "Estatus:"},
    {"VIA_EMBARQUE", "Vía de embarque:"},
    {"CONTACTO1", "Contacto:"},
    {"TELEFONO1", "Teléfono:"},
    {"DIRECCION", "Dirección:"},
    {"EMAIL", "E-mail:"},
    {"CAUSA_SUSP", "Causa de suspensión:"},
    {"TIPO_CLIENTE", "Tipo de cliente:"},
    {"CONDICION_PAGO", "Condición de pago:"},
    {"CIUD_EST_PAIS", "Ciudad:"},
    {"ZONA_CLIENTE", "Zona:"},
    {"CREDITO_DISPONIBLE", "Límite de crédito:"},
    {"LIMITE_DISPONIBLE", "Crédito disponible:"},
};

// Qt reports the main Enter key as Key_Return and the one of the numeric keypad as Key_Enter.
bool is_enter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

// Both capture windows are built once and reused for each capture. They have this window as Qt
// parent and a unique_ptr as owner: the pointers are destroyed before the QObject base, and a
// deleted child leaves its parent's list, so neither is deleted twice.
CustomersWindow::CustomersWindow(ClientContext& context, QWidget* parent)
    : ClientWindow(context, QStringLiteral("Clientes"), parent),
      search(context.values),
      new_customer_(std::make_unique<NewCustomerWindow>(context, this)),
      new_consignee_(std::make_unique<NewConsigneeWindow>(context, this)) {
    setObjectName(QStringLiteral("TfmClientes"));

    auto* tools = new QToolBar(this);
    Inicio = tool_button(tools, "Inicio", QStringLiteral("Inicio"), QStyle::SP_DialogCloseButton);
    NuevaVisita = tool_button(tools, "NuevaVisita", QStringLiteral("Nueva Visita"),
                              QStyle::SP_FileDialogNewFolder);
    Pedidos = tool_button(tools, "Pedidos", QStringLiteral("Pedidos"), QStyle::SP_FileIcon);
    Cobros = tool_button(tools, "Cobros", QStringLiteral("Cobros"), QStyle::SP_DialogApplyButton);
    AplicarFiltro = tool_button(tools, "AplicarFiltro", QStringLiteral("Aplicar Filtro"),
                                QStyle::SP_FileDialogContentsView);
    Anterior = tool_button(tools, "Anterior", QStringLiteral("Anterior"), QStyle::SP_ArrowUp);
    Siguiente = tool_button(tools, "Siguiente", QStringLiteral("Siguiente"), QStyle::SP_ArrowDown);
    NuevoCliente = tool_button(tools, "NuevoCliente", QStringLiteral("Nuevo Cliente"),
                               QStyle::SP_FileDialogNewFolder);
    NuevoConsignatario = tool_button(tools, "NuevoConsignatario",
                                     QStringLiteral("Nuevo Consignatario"), QStyle::SP_DirIcon);
    // Position 0 puts the toolbar above whatever the base class has already placed in the body.
    body()->insertWidget(0, tools);

    eNombreBusc = line_field(this, "eNombreBusc", 100);
    eDiaVisita = line_field(this, "eDiaVisita", 2);
    // Admits nothing, one digit or two. Empty text is valid too, so run_search has to deal with
    // it.
    eDiaVisita->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), this));
    eDiaVisita->setMaximumWidth(60);
    auto* search_row = new QHBoxLayout;
    search_row->addWidget(new QLabel(QStringLiteral("Nombre:"), this));
    search_row->addWidget(eNombreBusc, 1);
    search_row->addWidget(new QLabel(QStringLiteral("Día de visita:"), this));
    search_row->addWidget(eDiaVisita);
    // Beside the search fields, since it is a search too.
    LeerCodigo = text_button(this, "LeerCodigo", QStringLiteral("Leer código"),
                             QStyle::SP_FileDialogDetailedView);
    search_row->addWidget(LeerCodigo);
    body()->addLayout(search_row);

    dbComponentes = new QTableView(this);
    dbComponentes->setObjectName(QStringLiteral("dbComponentes"));
    ui::bind_grid(*dbComponentes, search.customers);
    dbComponentes->horizontalHeader()->setStretchLastSection(true);
    track(search.customers);

    auto* panel = new QGroupBox(QStringLiteral("Cliente"), this);
    auto* panel_form = new QFormLayout(panel);
    for (const PanelRow& row : kPanel) {
        auto* value = new QLabel(panel);
        value->setObjectName(QString::fromUtf8(row.field));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        value->setMinimumWidth(260);
        panel_form->addRow(QString::fromUtf8(row.caption), value);
        panel_[row.field] = value;
    }
    auto* list_row = new QHBoxLayout;
    list_row->addWidget(dbComponentes, 3);
    list_row->addWidget(panel, 2);
    body()->addLayout(list_row, 1);

    eNombreBusc->installEventFilter(this);
    eDiaVisita->installEventFilter(this);
    dbComponentes->installEventFilter(this);
    // Must come after bind_grid: a table view gets a new selection model when a model is set, and
    // a connection to an earlier one would be lost.
    connect(dbComponentes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { show_current(); });
    // A model reset clears the current row without emitting currentRowChanged, so without this
    // connection the panel would go on showing a customer of the previous list.
    connect(&search.customers, &QAbstractItemModel::modelReset, this, [this] { show_current(); });
    connect(dbComponentes, &QTableView::doubleClicked, this, [this] { new_visit(true); });
    connect(Inicio, &QToolButton::clicked, this, &QDialog::accept);
    connect(NuevaVisita, &QToolButton::clicked, this, [this] { new_visit(false); });
    // The opener is looked up in the context at each click, not copied here, so one that is set
    // after this window was built still works.
    connect(Pedidos, &QToolButton::clicked, this,
            [this] { open_for_customer(this->context().customer_orders); });
    connect(Cobros, &QToolButton::clicked, this,
            [this] { open_for_customer(this->context().customer_collections); });
    connect(AplicarFiltro, &QToolButton::clicked, this, &CustomersWindow::apply_filter);
    connect(Anterior, &QToolButton::clicked, this, [this] { move_by(-1); });
    connect(Siguiente, &QToolButton::clicked, this, [this] { move_by(1); });
    connect(NuevoCliente, &QToolButton::clicked, this, &CustomersWindow::add_customer);
    connect(NuevoConsignatario, &QToolButton::clicked, this, &CustomersWindow::add_consignee);
    connect(LeerCodigo, &QToolButton::clicked, this, &CustomersWindow::read_barcode);
}

// Defined here because the unique_ptr members need the complete types of both capture windows,
// which the header only declares.
CustomersWindow::~CustomersWindow() = default;

// Returns 0 without a current row; open_for_customer relies on this when it turns away ids below
// 1.
std::int64_t CustomersWindow::current_customer() const {
    const QModelIndex current = dbComponentes->currentIndex();
    return current.isValid() ? search.customer_id(current.row()) : 0;
}

// Uses find, so an unknown column gives an empty text and adds no entry to the map.
QString CustomersWindow::panel_text(const char* field) const {
    const auto it = panel_.find(field);
    return it == panel_.end() ? QString() : it->second->text();
}

void CustomersWindow::on_show() {
    // The fit is made at the first showing only, with the AltoBarraTareas value of that moment;
    // later showings keep the size.
    if (!fitted_) {
        ui::AjustaForma(*new_customer_, values().AltoBarraTareas);
        fitted_ = true;
    }
    // Windows of other areas: their buttons stay hidden until the program has them.
    set_shown(NuevaVisita, static_cast<bool>(this->context().AbreNuevaVisita));
    set_shown(Pedidos, static_cast<bool>(this->context().customer_orders));
    set_shown(Cobros, static_cast<bool>(this->context().customer_collections));
    // LeerCodigo is outside the toolbar, so set_shown changes the button itself; for the others it
    // changes the toolbar's action.
    set_shown(LeerCodigo, this->context().barcode_reader != nullptr);
    set_shown(NuevoCliente, search.new_customer_enabled());
    set_shown(NuevoConsignatario, search.new_consignee_enabled());
    RefrescaClientes();
}

// Gives the window a fresh snapshot. The old transaction is rolled back, never committed, so it
// must be used for reading only; the check avoids a rollback when none is active, as after a
// failed start.
void CustomersWindow::restart() {
    db::Transaction& own = transaction();
    if (own.is_active())
        own.rollback();
    own.start();
}

// Starts the list afresh: both fields are emptied, and the name field then takes the text the
// search reports. The enabled states are set after the try block, so they follow the search even
// when reading failed.
void CustomersWindow::RefrescaClientes() {
    eNombreBusc->clear();
    eDiaVisita->clear();
    try {
        restart();
        const CustomerSearch::Shown shown = search.refresh(transaction());
        eNombreBusc->setText(QString::fromStdString(shown.name_text));
        make_current(shown.current_row);
    } catch (const db::Error& e) {
        ui::error_box(e.what());
    }
    LeerCodigo->setEnabled(search.barcode_enabled());
    eNombreBusc->setEnabled(search.list_enabled());
    dbComponentes->setEnabled(search.list_enabled());
    // When the list is disabled, the name field is too, and the focus stays where it was.
    if (eNombreBusc->isEnabled())
        eNombreBusc->setFocus();
}

// Accepts any row number: one outside the list, such as -1 or 0 for an empty list, means no
// current customer.
void CustomersWindow::make_current(int row) {
    if (row < 0 || row >= search.customers.rowCount()) {
        // Qt keeps the current index and the selection apart, so both have to be cleared.
        dbComponentes->setCurrentIndex({});
        dbComponentes->clearSelection();
    } else {
        dbComponentes->selectRow(row);
        dbComponentes->scrollTo(search.customers.index(row, 0));
    }
    // Called directly because selecting the row that is already current emits no signal, although
    // its data may have been read again.
    show_current();
}

// Without a current row every label is blanked, so no details of an earlier customer remain.
void CustomersWindow::show_current() {
    const QModelIndex current = dbComponentes->currentIndex();
    for (const auto& [field, label] : panel_) {
        const std::string text = current.isValid() ? search.panel_text(current.row(), field) : "";
        label->setText(QString::fromStdString(text));
    }
}

void CustomersWindow::move_by(int rows) {
    // With no rows the upper bound below would be -1, under the lower bound 0, which std::clamp
    // does not allow.
    if (search.customers.is_empty())
        return;
    const QModelIndex current = dbComponentes->currentIndex();
    // Without a current row the step counts from row 0, so Siguiente goes to row 1. At the ends it
    // stays put: with 5 rows, row 4 plus 1 is clamped back to 4.
    const int from = current.isValid() ? current.row() : 0;
    make_current(std::clamp(from + rows, 0, search.customers.rowCount() - 1));
}

// Searches by name and visit day together. An empty day becomes "0", the value read_barcode also
// writes for every day, and is put in the field so the user sees what was searched.
void CustomersWindow::run_search() {
    if (eDiaVisita->text().trimmed().isEmpty())
        eDiaVisita->setText(QStringLiteral("0"));
    try {
        search.search(transaction(), text_of(eNombreBusc), text_of(eDiaVisita));
    } catch (const db::Error& e) {
        ui::error_box(e.what());
    }
    make_current(0);
}

// Unlike run_search, this passes the name alone and leaves the day field out.
void CustomersWindow::apply_filter() {
    try {
        search.apply_name_filter(transaction(), text_of(eNombreBusc));
    } catch (const db::Error& e) {
        ui::error_box(e.what());
    }
    make_current(0);
}

void CustomersWindow::read_barcode() {
    BarcodeReader* reader = this->context().barcode_reader.get();
    if (!reader)
        return;
    search.CodigoLeido.clear();
    // A reading without a result becomes an empty code and still goes through the lookup, which
    // decides on the message.
    search.CodigoLeido = reader->read(*this).value_or("");
    try {
        const CustomerSearch::Lookup lookup = search.barcode_lookup(transaction());
        // A message ends the reading here, with the search fields and the current row left as they
        // were.
        if (lookup.message) {
            ui::information(*lookup.message);
            return;
        }
        eNombreBusc->setText(QString::fromStdString(lookup.shown.name_text));
        if (lookup.every_day)
            eDiaVisita->setText(QStringLiteral("0"));
        make_current(lookup.shown.current_row);
    } catch (const db::Error& e) {
        ui::error_box(e.what());
    }
}

void CustomersWindow::new_visit(bool from_list) {
    const QModelIndex current = dbComponentes->currentIndex();
    // Three outcomes: no value lets the visit open, an empty text refuses it silently, and any
    // other text is shown as the reason. Row -1 stands for no current customer, and from_list is
    // true for a double click or Enter in the list, false for the button.
    const std::optional<std::string> refusal =
        search.new_visit_refusal(this->context().database, current.isValid() ? current.row() : -1,
                                 eNombreBusc->text().isEmpty(), from_list);
    if (refusal) {
        if (!refusal->empty())
            ui::information(*refusal);
        return;
    }
    AbreNuevaVisita();
}

void CustomersWindow::AbreNuevaVisita() {
    if (!this->context().AbreNuevaVisita)
        return;
    // Taken before the call so that reread can return to the same customer. It may be 0 here, as
    // this method makes no check of its own, unlike open_for_customer.
    const std::int64_t customer = current_customer();
    this->context().AbreNuevaVisita(*this, customer);
    reread(customer);
}

void CustomersWindow::open_for_customer(const ClientContext::CustomerOpener& opener) {
    const std::int64_t customer = current_customer();
    if (!opener || customer < 1)
        return;
    opener(*this, customer);
    reread(customer);
}

void CustomersWindow::reread(std::int64_t customer) {
    // The window's snapshot does not see what the other window committed: a new one does.
    int row = -1;
    try {
        restart();
        row = search.reopen(transaction(), customer);
    } catch (const db::Error& e) {
        ui::error_box(e.what());
    }
    make_current(row);
}

// The list is refreshed however the dialog was closed, which also empties the search fields.
void CustomersWindow::add_customer() {
    new_customer_->exec();
    RefrescaClientes();
}

// IdCliente travels both ways: the current customer goes in, 0 if there is none, and whatever the
// dialog leaves there is handed to the search. That has to happen before RefrescaClientes, which
// reads the list again.
void CustomersWindow::add_consignee() {
    new_consignee_->IdCliente = current_customer();
    new_consignee_->exec();
    search.IdClienteUbicar = new_consignee_->IdCliente;
    RefrescaClientes();
}

// Handles keys of the list and the two search fields before the widgets see them. Returning true
// consumes the key, so Enter does not go on to the dialog and press a default button there.
bool CustomersWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return ClientWindow::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (watched == dbComponentes) {
        if (is_enter(key)) {
            new_visit(true);
            return true;
        }
        // Other keys go on to the table, which moves through its rows by itself.
        return false;
    }
    if (watched == eNombreBusc || watched == eDiaVisita) {
        if (is_enter(key)) {
            run_search();
            return true;
        }
        // Arrows do nothing in a single-line field, so they step through the list instead. The
        // focus moves along, and further arrows then go straight to the table.
        if (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down) {
            move_by(key.key() == Qt::Key_Up ? -1 : 1);
            dbComponentes->setFocus();
            return true;
        }
    }
    return ClientWindow::eventFilter(watched, event);
}

}  // namespace velmor::client
