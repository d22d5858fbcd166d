/*
 * Builds the program's main window and drives it from startup to exit. The constructor makes the
 * widgets and one window per menu row; the first show then runs the startup step, which may end
 * the program. Clicks on menu entries go through press(), which applies the entry's guard and
 * opens its window. ActualizaMenuAgente() decides which entries are visible and runs again after
 * startup, after the operation date window and when called through the context's hook. The device
 * fields stay locked until the authorisation dialog leaves "S" in the shared values.
 */
#include "client/ui/main_window.h"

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
#include "client/ui/authorization_window.h"
#include "client/ui/client_window.h"
#include "client/ui/device_settings.h"
#include "client/ui/menu.h"
#include "client/ui/startup.h"
#include "platform/report/printers.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/screen_fit.h"

namespace velmor::client {
namespace {

// The length is passed along because a string_view need not end in a null character.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStyle::StandardPixmap icon_of(std::string_view button) {
    static const std::map<std::string_view, QStyle::StandardPixmap> icons{
        {"Image7", QStyle::SP_FileDialogDetailedView},
        {"Image2", QStyle::SP_DirHomeIcon},
        {"fcImageBtn6", QStyle::SP_FileDialogContentsView},
        {"Image3", QStyle::SP_FileIcon},
        {"Image4", QStyle::SP_DialogApplyButton},
        {"Image6", QStyle::SP_FileDialogListView},
        {"fcImageBtn1", QStyle::SP_DialogSaveButton},
        {"Image5", QStyle::SP_BrowserReload},
        {"fcImageBtn2", QStyle::SP_ArrowDown},
        {"fcImageBtn3", QStyle::SP_DirIcon},
    };
    const auto it = icons.find(button);
    return it == icons.end() ? QStyle::SP_FileIcon : it->second;
}

constexpr int kMenuColumns = 4;

}  // namespace

// The order matters at the end: the menu windows must exist before the first
// ActualizaMenuAgente(), because an entry without a window is hidden. Widgets created with new
// belong to their Qt parents and are deleted with them.
TfmPrincipal::TfmPrincipal(ClientContext& context, std::span<const MenuWindowRow> windows,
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
    // Stays hidden until ActualizaMenuAgente() finds that the operation date alone is keeping the
    // customers entry out of the menu.
    lblAvisoClientes->hide();
    layout->addWidget(lblAvisoClientes);

    // The menu buttons, in the order of the entries; the report centre is a menu item.
    menu_ = new QGridLayout;
    menu_->setSpacing(12);
    // Buttons are only created here. ActualizaMenuAgente() puts them in the grid, since their
    // cells depend on which of them are shown.
    for (const MenuEntry& entry : kMenuEntries) {
        if (entry.button == kReportCentreItem)
            continue;
        auto* button = new QToolButton(central);
        button->setObjectName(qt(entry.button));
        button->setText(qt(entry.caption));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIcon(style()->standardIcon(icon_of(entry.button)));
        button->setIconSize(QSize(48, 48));
        button->setFixedSize(170, 104);
        // The click handler keeps a view and not a copy, so the text of the entry must outlive the
        // button.
        const std::string_view name = entry.button;
        connect(button, &QToolButton::clicked, this, [this, name] { press(name); });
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
    dbIdentificador->setReadOnly(true);
    dbIdentificador->setMaxLength(100);
    cbImpresora = new QComboBox(device);
    cbImpresora->setObjectName(QStringLiteral("cbImpresora"));
    // The device group starts locked: printer disabled, identifier read-only and the save button
    // hidden. change_device() unlocks it and save_device() locks it again.
    cbImpresora->setEnabled(false);
    cbImpresora->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fcImageBtn4 = new QToolButton(device);
    fcImageBtn4->setObjectName(QStringLiteral("fcImageBtn4"));
    fcImageBtn4->setToolTip(QStringLiteral("Cambiar de identificador e impresora"));
    fcImageBtn4->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    fcImageBtn5 = new QToolButton(device);
    fcImageBtn5->setObjectName(QStringLiteral("fcImageBtn5"));
    fcImageBtn5->setToolTip(QStringLiteral("Guardar identificador e impresora"));
    fcImageBtn5->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    fcImageBtn5->hide();
    auto* identifier_row = new QHBoxLayout;
    identifier_row->addWidget(dbIdentificador, 1);
    identifier_row->addWidget(fcImageBtn4);
    identifier_row->addWidget(fcImageBtn5);
    device_form->addRow(QStringLiteral("No. de serie:"), dbeNoSerie);
    device_form->addRow(QStringLiteral("Identificador:"), identifier_row);
    device_form->addRow(QStringLiteral("Impresora:"), cbImpresora);
    layout->addWidget(device);
    setCentralWidget(central);
    connect(fcImageBtn4, &QToolButton::clicked, this, &TfmPrincipal::change_device);
    connect(fcImageBtn5, &QToolButton::clicked, this, &TfmPrincipal::save_device);

    auto* tools = addToolBar(QStringLiteral("Herramientas"));
    tools->setMovable(false);
    ToolButton3 = new QToolButton(tools);
    ToolButton3->setObjectName(QStringLiteral("ToolButton3"));
    ToolButton3->setText(QStringLiteral("Salir"));
    ToolButton3->setToolTip(QStringLiteral("Salir"));
    ToolButton3->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    ToolButton3->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->addWidget(ToolButton3);
    // Leaving by the toolbar goes through closeEvent(), so it asks the same question as closing
    // the window.
    connect(ToolButton3, &QToolButton::clicked, this, &QWidget::close);

    reports_menu_ = menuBar()->addMenu(QStringLiteral("Reportes"));
    report_centre_ = reports_menu_->addAction(QStringLiteral("Centro de reportes"));
    report_centre_->setObjectName(QStringLiteral("ReportCentre"));
    connect(report_centre_, &QAction::triggered, this, [this] { press(kReportCentreItem); });

    statusBar()->showMessage(qt(context_.database.name()));
    ui::press_buttons_on_enter(*this);

    // Lets code that has only the context refresh this menu. The function holds this window's
    // address, which is why the destructor clears it.
    context_.ActualizaMenuAgente = [this](const std::string& key, const std::string& flag) {
        ActualizaMenuAgente(key, flag);
    };

    // Every window of the menu is made once, after the main window.
    for (const MenuWindowRow& row : windows) {
        // A row whose button has no menu entry is skipped, so every key in windows_ is known to
        // find_menu_entry().
        if (find_menu_entry(row.button))
            windows_[row.button] = row.make(context_, this);
    }
    // Made once and run again for each change of device.
    authorization_ = std::make_unique<TfmAutorizacion>(context_, this);
    ActualizaMenuAgente(context_.settings().ClaveAgente, context_.settings().ActivarDepositos);
}

TfmPrincipal::~TfmPrincipal() {
    // Without this, a later call through the context would reach a destroyed window.
    context_.ActualizaMenuAgente = nullptr;
}

// Returns null for a button without a window; press() then does nothing and the layout hides the
// entry.
MenuWindow* TfmPrincipal::menu_window(std::string_view button) const {
    const auto it = windows_.find(button);
    return it == windows_.end() ? nullptr : it->second.get();
}

// Stores the agent key in the shared settings, but uses the deposits flag just for this layout.
// The other refreshes in this class read that flag from the settings, so a new value lasts only if
// it is stored there too.
void TfmPrincipal::ActualizaMenuAgente(const std::string& agent_key,
                                       const std::string& activar_depositos) {
    context_.values.settings.ClaveAgente = agent_key;
    lblAgente->setText(QStringLiteral("Agente: ") + qt(agent_key));
    // The shown buttons are laid out again in the order of the entries, without gaps.
    int position = 0;
    for (const MenuEntry& entry : kMenuEntries) {
        const bool shown =
            menu_window(entry.button) &&
            menu_entry_shown(entry, agent_key, activar_depositos, operation_date_is_today_);
        // The report centre has no button in the grid. The whole "Reportes" menu is hidden along
        // with it, so that no empty menu is left on the bar.
        if (entry.button == kReportCentreItem) {
            report_centre_->setVisible(shown);
            reports_menu_->menuAction()->setVisible(shown);
            continue;
        }
        // at() would throw for an unknown name, but the constructor made a button for each entry
        // except the report centre, handled above.
        QToolButton* button = buttons_.at(entry.button);
        // Taken out of the grid even if it stays visible, because its cell may change. The button
        // itself survives, as removeWidget() does not delete it.
        menu_->removeWidget(button);
        button->setVisible(shown);
        if (shown) {
            // Fills row by row: with four columns, the sixth shown button has position 5 and lands
            // in row 1, column 1, both counted from 0.
            menu_->addWidget(button, position / kMenuColumns, position % kMenuColumns);
            ++position;
        }
    }
    const MenuEntry* clientes = find_menu_entry(kClientesButton);
    // Asks whether the customers entry would be shown if the operation date were today. If so, the
    // date is the sole reason it is missing, and the notice says why. The entry pointer is used
    // only after menu_window() has found a window, which exists only for known entries.
    lblAvisoClientes->setVisible(!operation_date_is_today_ && menu_window(kClientesButton) &&
                                 menu_entry_shown(*clientes, agent_key, activar_depositos,
                                                  /*operation_date_is_today=*/true));
}

void TfmPrincipal::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored, and must not repeat the startup.
    if (event->spontaneous() || shown_once_)
        return;
    // Set before the call, so a show event arriving while startup displays its messages cannot
    // start it a second time.
    shown_once_ = true;
    first_show();
}

// The task bar height is measured first because fitting this window and the menu windows needs it.
// The serial number, date and menu are filled in after MuestraPrincipal(), from the values as it
// leaves them.
void TfmPrincipal::first_show() {
    context_.values.AltoBarraTareas = ui::ObtieneAltoBarraTareas();
    ui::AjustaForma(*this, context_.values.AltoBarraTareas);
    for (auto& [button, window] : windows_)
        ui::AjustaForma(window->window(), context_.values.AltoBarraTareas);
    setWindowState(windowState() | Qt::WindowMaximized);
    header->apply(context_.look);
    fill_printers();

    std::string identifier;
    const StepResult result = MuestraPrincipal(context_, identifier);
    // Notices come before the fatal check, so the user can read them even when the program is
    // about to end.
    show_notices(result.notices);
    if (result.fatal) {
        end_program(1);
        return;
    }
    show_identifier(identifier);
    show_operation_date();
    dbeNoSerie->setText(qt(context_.values.NoSerie));
    ActualizaMenuAgente(context_.settings().ClaveAgente, context_.settings().ActivarDepositos);
}

void TfmPrincipal::end_program(int code) {
    // Set before the signal, since a directly connected slot runs at once and may close this
    // window; closeEvent() then accepts without asking or detaching.
    ending_ = true;
    ended_code_ = code;
    emit program_ended(code);
}

void TfmPrincipal::fill_printers() {
    cbImpresora->clear();
    const report::PrinterChoice choice = report::printer_choice(report::kClientPrinterKey);
    // Kept for save_device(), which passes the same list on together with the chosen name.
    installed_printers_ = choice.names;
    for (const std::string& name : choice.names)
        cbImpresora->addItem(qt(name));
    // Qt shows the placeholder while no item is current, that is, when the selected index is -1.
    cbImpresora->setPlaceholderText(qt(choice.text));
    cbImpresora->setCurrentIndex(choice.selected);
}

void TfmPrincipal::show_identifier(const std::string& identifier) {
    dbIdentificador->setText(qt(identifier));
}

void TfmPrincipal::show_operation_date() {
    lblFechaOperacion->setText(QStringLiteral("Fecha de operación: ") +
                               qt(text::format_ddmmyyyy(context_.values.FechaOperacion.date)));
}

// Opens the window of a menu entry, doing nothing if either the entry or its window is absent.
// Entries guarded by Series open only when VerificaSeries() returns no message.
void TfmPrincipal::press(std::string_view button) {
    const MenuEntry* entry = find_menu_entry(button);
    MenuWindow* window = menu_window(button);
    if (!entry || !window)
        return;
    if (entry->guard == MenuGuard::Series) {
        std::optional<std::string> missing;
        try {
            missing = VerificaSeries(context_.database);
        } catch (const db::Error& e) {
            // A database error counts as a failed check: its text is shown and the window stays
            // closed.
            missing = e.what();
        }
        if (missing) {
            ui::information(*missing);
            return;
        }
    }
    window->open();
    if (button == kFechaOperacionButton)
        after_operation_date();
}

// Compares the operation date with the database server's clock, not the device's. If the server
// cannot be asked, the flag keeps its last value and the menu is still laid out again.
void TfmPrincipal::after_operation_date() {
    show_operation_date();
    try {
        operation_date_is_today_ =
            same_day(context_.values.FechaOperacion, server_now(context_.database));
    } catch (const db::Error& e) {
        ui::error_box(e.what());
    }
    ActualizaMenuAgente(context_.settings().ClaveAgente, context_.settings().ActivarDepositos);
}

void TfmPrincipal::change_device() {
    // Reset before the dialog, or an "S" left from an earlier authorisation would unlock the
    // fields even after a cancel. The answer is read from the shared values, not from the result
    // of exec().
    context_.values.Autorizado = std::string("N");
    authorization_->exec();
    if (context_.values.Autorizado != "S")
        return;
    fcImageBtn5->show();
    fcImageBtn4->hide();
    cbImpresora->setEnabled(true);
    dbIdentificador->setReadOnly(false);
    dbIdentificador->setFocus();
}

// Works in two stages. If the identifier is not saved, everything stays open for another try. If
// it is saved but the printer is not, the identifier is locked while the printer list and the save
// button stay usable. The edit button returns only when both are saved.
void TfmPrincipal::save_device() {
    const DeviceSave save = GuardaIdentificadorEImpresora(
        context_.database, dbIdentificador->text().toStdString(),
        cbImpresora->currentText().toStdString(), installed_printers_);
    show_notices(save.notices);
    if (!save.identifier_saved)
        return;
    std::string identifier;
    try {
        // Read back so that the field shows what the database holds rather than what was typed. If
        // reading fails, the message is shown and the field is left empty.
        identifier = CargaIdentificador(context_.database);
    } catch (const ClientError& e) {
        ui::information(e.what());
    }
    show_identifier(identifier);
    dbIdentificador->setReadOnly(true);
    if (!save.printer_saved)
        return;
    fcImageBtn5->hide();
    fcImageBtn4->show();
    cbImpresora->setEnabled(false);
}

// Returns false only when the user declines. A failed detach does not keep the program open.
bool TfmPrincipal::Cerrar_la_aplicacion() {
    if (!ui::question(kExitQuestion))
        return false;
    try {
        context_.database.detach();
    } catch (const db::Error&) {
        // A transaction another window still holds: the program ends and the engine drops it.
    }
    return true;
}

void TfmPrincipal::closeEvent(QCloseEvent* event) {
    // ending_ is tested first, so a program that is already ending skips the question.
    if (ending_ || Cerrar_la_aplicacion()) {
        event->accept();
        return;
    }
    event->ignore();
}

}  // namespace velmor::client
