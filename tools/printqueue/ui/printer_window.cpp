/*
 * Lets the user pick one of the installed printers in a modal dialog and stores the choice through
 * setting_. Each time the window is shown, the list is loaded again and the stored printer
 * selected. Guardar closes the dialog as accepted only after a successful save, while Salir
 * rejects it and writes nothing.
 */
#include "tools/printqueue/ui/printer_window.h"

#include <QComboBox>
#include <QGroupBox>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/registry/registry.h"
#include "platform/ui/messages.h"

namespace velmor::printqueue {

// The system's printers are queried here; the other constructor takes the list from its caller.
PrinterWindow::PrinterWindow(QWidget* parent)
    : PrinterWindow(report::installed_printers(), parent) {}

PrinterWindow::PrinterWindow(std::vector<std::string> installed, QWidget* parent)
    : QDialog(parent), setting_(std::move(installed)) {
    setObjectName(QStringLiteral("fmImpresoras"));
    setWindowTitle(QStringLiteral("Configuración"));
    // A dialog border with no border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    save_ = tools->addAction(QStringLiteral("Guardar"));
    save_->setObjectName(QStringLiteral("tbGuardar"));
    exit_ = tools->addAction(QStringLiteral("Salir"));
    exit_->setObjectName(QStringLiteral("tbSalir"));
    layout->addWidget(tools);

    auto* group = new QGroupBox(QStringLiteral("Lista de impresoras"), this);
    auto* inner = new QVBoxLayout(group);
    printer_list_ = new QComboBox(group);
    printer_list_->setObjectName(QStringLiteral("ComboBox1"));
    printer_list_->setEditable(false);
    printer_list_->setMinimumWidth(320);
    inner->addWidget(printer_list_);
    layout->addWidget(group);

    connect(save_, &QAction::triggered, this, &PrinterWindow::guardar);
    connect(exit_, &QAction::triggered, this, &QDialog::reject);
}

void PrinterWindow::fill() {
    const report::PrinterChoice choice = setting_.load();
    // Showing the window again would otherwise append the names a second time. The selection is
    // set after the loop because Qt selects the first item added to an empty list by itself.
    printer_list_->clear();
    for (const std::string& name : choice.names)
        printer_list_->addItem(QString::fromStdString(name));
    // A pick-only list shows no entry for a stored printer that is missing or unreadable.
    printer_list_->setCurrentIndex(choice.selected);
}

void PrinterWindow::showEvent(QShowEvent* event) {
    fill();
    // The size must be settled before the move, since rect() supplies half of it: a 400x200 window
    // on a 1920x1080 area at the origin goes to 959 - 199 = 760, 539 - 99 = 440.
    if (const QScreen* screen = this->screen()) {
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

// With no entry selected, an empty text goes to save, which decides whether to take it.
void PrinterWindow::guardar() {
    const std::string text = printer_list_->currentIndex() < 0
                                 ? std::string()
                                 : printer_list_->currentText().toStdString();
    // A refused name and a key store error both return before accept(), so the dialog stays open
    // for another try.
    try {
        if (!setting_.save(text)) {
            ui::information(kInvalidPrinterText);
            return;
        }
    } catch (const registry::RegistryError& e) {
        ui::error_box(e.what());
        return;
    }
    accept();
}

}  // namespace velmor::printqueue
