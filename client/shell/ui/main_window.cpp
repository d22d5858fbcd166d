/*
 * Builds the main window and sends each menu press to a menu window that the constructor made once
 * and windows_ owns. The first showing runs MuestraPrincipal, which either ends the program or
 * lets the device, date and agent fields be filled. After that, press() opens windows, and
 * ActualizaMenuAgente() lays out the buttons again whenever the agent, the deposits or the
 * operation date may have changed. Settings, values and the database connection are shared through
 * the context, which must outlive the window. Closing asks the user first, unless the start-up has
 * already ended the program.
 */
#include "client/shell/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/client_error.h"
#include "client/device.h"
#include "client/shell/device_settings.h"
#include "client/shell/menu.h"
#include "client/shell/startup.h"
#include "client/shell/ui/authorization_window.h"
#include "client/shell/ui/client_window.h"
#include "platform/report/printers.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/screen_fit.h"

namespace velmor::client {
namespace {

// The length is passed explicitly because a string_view need not end in a null character.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Keys compare by content, so any view with the same text finds its icon. A button missing from
// the table still gets the plain file icon.
QStyle::StandardPixmap icon_of(std::string_view button) {
    static const std::map<std::string_view, QStyle::StandardPixmap> icons{
        {kOperationDateButton, QStyle::SP_FileDialogDetailedView},
        {kCustomersButton, QStyle::SP_DirHomeIcon},
        {kQuotesButton, QStyle::SP_FileDialogContentsView},
        {kOrdersButton, QStyle::SP_FileIcon},
        {kCollectionsButton, QStyle::SP_DialogApplyButton},
        {kVisitsButton, QStyle::SP_FileDialogListView},
        {kSettlementButton, QStyle::SP_DialogSaveButton},
        {kSyncButton, QStyle::SP_BrowserReload},
        {kNewDepositButton, QStyle::SP_ArrowDown},
        {kDepositsButton, QStyle::SP_DirIcon},
    };
    const auto it = icons.find(button);
    return it == icons.end() ? QStyle::SP_FileIcon : it->second;
}

// Width of the button grid. The sixth shown button has position 5 and lands on row 5 / 4 = 1,
// column 5 % 4 = 1.
constexpr int kMenuColumns = 4;

}  // namespace

MainWindow::MainWindow(ClientContext& context, std::span<const MenuWindowRow> windows,
                       QWidget* parent)
    : QMainWindow(parent), context_(context) {
    setObjectName(QStringLiteral("TfmPrincipal"));
    setWindowTitle(qt(context_.settings().main_caption()));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    header = new ui::WindowHeader(QString::fromUtf8(kDesignTitle), central);
    header->load_logo(context_.look.logo_file);
    layout->addWidget(header);

    lblAgente = new QLabel(QStringLiteral("Agente: "), central);
    lblAgente->setObjectName(QStringLiteral("lblAgente"));
    lblFechaOperacion = new QLabel(QStringLiteral("Fecha de operación: "), central);
    lblFechaOperacion->setObjectName(QStringLiteral("lblFechaOperacion"));
    QFont bold = lblAgente->font();
    bold.setBold(true);
    lblAgente->setFont(bold);
    lblFechaOperacion->setFont(bold);
    auto* agent_row = new QHBoxLayout;
    agent_row->addWidget(lblAgente);
    agent_row->addStretch(1);
    agent_row->addWidget(lblFechaOperacion);
    layout->addLayout(agent_row);
    lblAvisoClientes = new QLabel(qt(kClientesOtherDateNote), central);
    lblAvisoClientes->setObjectName(QStringLiteral("lblAvisoClientes"));
    lblAvisoClientes->setWordWrap(true);
    lblAvisoClientes->setAlignment(Qt::AlignCenter);
    lblAvisoClientes->setStyleSheet(QStringLiteral("color: #a04000; font-weight: bold;"));
    // Hidden until ActualizaMenuAgente() finds that the note applies.
    lblAvisoClientes->hide();
    layout->addWidget(lblAvisoClientes);

    // The menu buttons, in the order of the entries; the report centre is a menu item.
    menu_ = new QGridLayout;
    menu_->setSpacing(12);
    for (const MenuEntry& entry : kMenuEntries) {
        // The report centre gets no entry in buttons_, so a loop over the entries must skip it
        // before looking up a button.
        if (entry.button == kReportCentreItem)
            continue;
        auto* button = new QToolButton(central);
        button->setObjectName(qt(entry.button));
        button->setText(qt(entry.caption));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIcon(style()->standardIcon(icon_of(entry.button)));
        button->setIconSize(QSize(48, 48));
        button->setFixedSize(170, 104);
        // The lambda keeps its own view, not the characters, so the text named in kMenuEntries
        // must outlive the button.
        const std::string_view name = entry.button;
        connect(button, &QToolButton::clicked, this, [this, name] { press(name); });
        // The button is not in the grid yet; ActualizaMenuAgente() places the ones that are shown.
        buttons_[entry.button] = button;
    }
    auto* menu_row = new QHBoxLayout;
    menu_row->addStretch(1);
    menu_row->addLayout(menu_);
    menu_row->addStretch(1);
    layout->addLayout(menu_row);
    layout->addStretch(1);

    auto* device = new QGroupBox(QStringLiteral("Dispositivo"), central);
    auto* device_form = new QFormLayout(device);
    dbeNoSerie = new QLineEdit(device);
    dbeNoSerie->setObjectName(QStringLiteral("dbeNoSerie"));
    dbeNoSerie->setReadOnly(true);
    dbIdentificador = new QLineEdit(device);
    dbIdentificador->setObjectName(QStringLiteral("dbIdentificador"));
    // The identifier and the printer start locked; change_device() unlocks them after
    // authorization.
    dbIdentificador->setReadOnly(true);
    dbIdentificador->setMaxLength(100);
    cbImpresora = new QComboBox(device);
    cbImpresora->setObjectName(QStringLiteral("cbImpresora"));
    cbImpresora->setEnabled(false);
    cbImpresora->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    change_device_button = new QToolButton(device);
    change_device_button->setObjectName(QStringLiteral("fcImageBtn4"));
    change_device_button->setToolTip(QStringLiteral("Cambiar de identificador e impresora"));
    change_device_button->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    save_device_button = new QToolButton(device);
    save_device_button->setObjectName(QStringLiteral("fcImageBtn5"));
    save_device_button->setToolTip(QStringLiteral("Guardar identificador e impresora"));
    save_device_button->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    // The change and save buttons take turns: save is visible only while the device fields are
    // being edited.
    save_device_button->hide();
    auto* identifier_row = new QHBoxLayout;
    identifier_row->addWidget(dbIdentificador, 1);
    identifier_row->addWidget(change_device_button);
    identifier_row->addWidget(save_device_button);
    device_form->addRow(QStringLiteral("No. de serie:"), dbeNoSerie);
    device_form->addRow(QStringLiteral("Identificador:"), identifier_row);
    device_form->addRow(QStringLiteral("Impresora:"), cbImpresora);
    layout->addWidget(device);
    setCentralWidget(central);
    connect(change_device_button, &QToolButton::clicked, this, &MainWindow::change_device);
    connect(save_device_button, &QToolButton::clicked, this, &MainWindow::save_device);

    auto* tools = addToolBar(QStringLiteral("Herramientas"));
    tools->setMovable(false);
    exit_button =
        tool_button(tools, "ToolButton3", QStringLiteral("Salir"), QStyle::SP_DialogCloseButton);
    // Leaving through close() means that closeEvent() asks the exit question here too, as it does
    // for the window frame's own button.
    connect(exit_button, &QToolButton::clicked, this, &QWidget::close);

    reports_menu_ = menuBar()->addMenu(QStringLiteral("Reportes"));
    report_centre_ = reports_menu_->addAction(QStringLiteral("Centro de reportes"));
    report_centre_->setObjectName(QStringLiteral("ReportCentre"));
    connect(report_centre_, &QAction::triggered, this, [this] { press(kReportCentreItem); });

    statusBar()->showMessage(qt(context_.database.name()));
    ui::press_buttons_on_enter(*this);

    // The synchronisation refreshes the menu after the handshake.
    context_.ActualizaMenuAgente = [this](const std::string& key, bool deposits) {
        ActualizaMenuAgente(key, deposits);
    };

    // Every window of the menu is made once, after the main window.
    for (const MenuWindowRow& row : windows) {
        // A row that names no menu entry makes no window, so every key of windows_ is known to
        // find_menu_entry(). A second row for the same button would replace the first window.
        if (find_menu_entry(row.button))
            windows_[row.button] = row.make(context_, this);
    }
    authorization_ = std::make_unique<AuthorizationWindow>(context_, this);
    // Has to follow the loop above: an entry counts as shown only if its window exists, so with
    // windows_ still empty every button would be hidden.
    show_settings_menu();
}

MainWindow::~MainWindow() {
    // The callback captures this window, so it is cleared before the window goes; otherwise a
    // later call through the context would reach a destroyed object.
    context_.ActualizaMenuAgente = nullptr;
}

// The window stays owned by windows_, so callers must not delete the pointer.
MenuWindow* MainWindow::menu_window(std::string_view button) const {
    const auto it = windows_.find(button);
    return it == windows_.end() ? nullptr : it->second.get();
}

void MainWindow::show_settings_menu() {
    ActualizaMenuAgente(context_.settings().ClaveAgente, context_.settings().deposits_enabled());
}

// The agent key is written to the settings, while the deposits flag is used for this layout only;
// show_settings_menu() reads it from the settings again.
void MainWindow::ActualizaMenuAgente(const std::string& agent_key, bool deposits) {
    context_.values.settings.ClaveAgente = agent_key;
    lblAgente->setText(QStringLiteral("Agente: ") + qt(agent_key));
    // The shown buttons are laid out again in the order of the entries, without gaps.
    int position = 0;
    for (const MenuEntry& entry : kMenuEntries) {
        const bool shown = menu_window(entry.button) &&
                           menu_entry_shown(entry, agent_key, deposits, operation_date_is_today_);
        if (entry.button == kReportCentreItem) {
            report_centre_->setVisible(shown);
            // The whole "Reportes" menu follows its single item, so no empty menu is left on the
            // bar.
            reports_menu_->menuAction()->setVisible(shown);
            continue;
        }
        // at() throws for an unknown name; the constructor has made a button for each entry that
        // gets this far.
        QToolButton* button = buttons_.at(entry.button);
        // Taking a button out of the layout does not delete it: it stays a child of the central
        // widget and can be placed again. If the second of six entries is hidden, the sixth gets
        // position 4 and starts row 1.
        menu_->removeWidget(button);
        button->setVisible(shown);
        if (shown) {
            menu_->addWidget(button, position / kMenuColumns, position % kMenuColumns);
            ++position;
        }
    }
    const MenuEntry* clientes = find_menu_entry(kCustomersButton);
    // The entry's rule is asked again as if the operation date were today, so the note appears
    // only where "Clientes" would be offered on that date. The menu_window() test comes first and
    // also protects the dereference: a window is stored only under a button that find_menu_entry()
    // knows.
    lblAvisoClientes->setVisible(!operation_date_is_today_ && menu_window(kCustomersButton) &&
                                 menu_entry_shown(*clientes, agent_key, deposits,
                                                  /*operation_date_is_today=*/true));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and must not run the start-up again.
    if (event->spontaneous() || shown_once_)
        return;
    // Set before first_show(), so that a show event raised during it does not start it a second
    // time.
    shown_once_ = true;
    first_show();
}

void MainWindow::first_show() {
    // Measured first, because the fitting of this window and of every menu window below uses the
    // stored height.
    context_.values.AltoBarraTareas = ui::ObtieneAltoBarraTareas();
    ui::AjustaForma(*this, context_.values.AltoBarraTareas);
    for (auto& [button, window] : windows_)
        ui::AjustaForma(window->window(), context_.values.AltoBarraTareas);
    setWindowState(windowState() | Qt::WindowMaximized);
    header->apply(context_.look);
    fill_printers();

    std::string identifier;
    const StepResult result = MuestraPrincipal(context_, identifier);
    // Shown before the fatal test, so the user reads the reason before the program ends.
    show_notices(result.notices);
    if (result.fatal) {
        end_program(1);
        return;
    }
    show_identifier(identifier);
    show_operation_date();
    dbeNoSerie->setText(qt(context_.values.NoSerie));
    // The constructor laid out the menu before MuestraPrincipal ran, so it is laid out again from
    // the settings as they are now.
    show_settings_menu();
}

void MainWindow::end_program(int code) {
    // Set before the signal, so that a slot which closes the window at once gets past closeEvent()
    // without the exit question.
    ending_ = true;
    ended_code_ = code;
    emit program_ended(code);
}

void MainWindow::fill_printers() {
    cbImpresora->clear();
    const report::PrinterChoice choice = report::printer_choice(report::kClientPrinterKey);
    // Kept for save_device(), which passes this list along with the chosen name.
    installed_printers_ = choice.names;
    for (const std::string& name : choice.names)
        cbImpresora->addItem(qt(name));
    // A combo box shows its placeholder only while no item is current, so this text is seen when
    // choice.selected is -1.
    cbImpresora->setPlaceholderText(qt(choice.text));
    cbImpresora->setCurrentIndex(choice.selected);
}

void MainWindow::show_identifier(const std::string& identifier) {
    dbIdentificador->setText(qt(identifier));
}

void MainWindow::show_operation_date() {
    lblFechaOperacion->setText(QStringLiteral("Fecha de operación: ") +
                               qt(text::format_ddmmyyyy(context_.values.FechaOperacion.date)));
}

// Does nothing when the name is not a menu entry or the entry has no window.
void MainWindow::press(std::string_view button) {
    const MenuEntry* entry = find_menu_entry(button);
    MenuWindow* window = menu_window(button);
    if (!entry || !window)
        return;
    if (entry->guard == MenuGuard::Series) {
        std::optional<std::string> missing;
        try {
            missing = VerificaSeries(context_.database);
        } catch (const db::Error& e) {
            // A failed check counts as a missing series: the error text becomes the message and
            // the window does not open.
            missing = e.what();
        }
        if (missing) {
            ui::information(*missing);
            return;
        }
    }
    // Returns only when the window has closed, so the operation date read below is the one the
    // user left.
    window->open();
    if (button == kOperationDateButton)
        after_operation_date();
}

void MainWindow::after_operation_date() {
    show_operation_date();
    try {
        // If the server time cannot be read, the flag keeps its earlier value and the menu is laid
        // out with that.
        operation_date_is_today_ =
            same_day(context_.values.FechaOperacion, server_now(context_.database));
    } catch (const db::Error& e) {
        ui::error_box(e.what());
    }
    show_settings_menu();
}

// Each change needs a new authorization; a refusal leaves the fields locked. The fields stay open
// until save_device() has stored them.
void MainWindow::change_device() {
    if (!authorization_->ask())
        return;
    save_device_button->show();
    change_device_button->hide();
    cbImpresora->setEnabled(true);
    dbIdentificador->setReadOnly(false);
    dbIdentificador->setFocus();
}

// The identifier and the printer are saved with separate results. If only the identifier is
// stored, its field locks again, while the printer list and the save button stay available for
// another try.
void MainWindow::save_device() {
    const DeviceSave save = GuardaIdentificadorEImpresora(
        context_.database, dbIdentificador->text().toStdString(),
        cbImpresora->currentText().toStdString(), installed_printers_);
    show_notices(save.notices);
    if (!save.identifier_saved)
        return;
    std::string identifier;
    try {
        // Read back from the database, so the field shows the stored identifier and not the typed
        // text.
        identifier = CargaIdentificador(context_.database);
    } catch (const ClientError& e) {
        ui::information(e.what());
    }
    show_identifier(identifier);
    dbIdentificador->setReadOnly(true);
    if (!save.printer_saved)
        return;
    save_device_button->hide();
    change_device_button->show();
    cbImpresora->setEnabled(false);
}

// Answering no leaves the connection attached. After a yes the result is true even when detach()
// throws a db::Error.
bool MainWindow::Cerrar_la_aplicacion() {
    if (!ui::question(kExitQuestion))
        return false;
    try {
        context_.database.detach();
    } catch (const db::Error&) {
        // A transaction another window still holds: the program ends and the engine drops it.
    }
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // ending_ is tested first, so a program ended by the start-up closes without the question and
    // without the detach() that follows it.
    if (ending_ || Cerrar_la_aplicacion()) {
        event->accept();
        return;
    }
    event->ignore();
}

}  // namespace velmor::client
