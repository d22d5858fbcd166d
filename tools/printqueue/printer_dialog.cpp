/*
 * Shows the installed printers in a pick-only list and stores the chosen one as the office
 * printer. Each showing refills the list from the key store, so a choice left unsaved is
 * forgotten. "Guardar" hands the selected text to PrinterSetting and closes the dialog only once
 * it is stored; "Salir" closes it without storing.
 */
#include "tools/printqueue/printer_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/registry/registry.h"
#include "platform/ui/messages.h"

namespace velmor::printqueue {

PrinterSetting::PrinterSetting(std::vector<std::string> installed)
    : installed_(std::move(installed)) {}

report::PrinterChoice PrinterSetting::load() const {
    return report::printer_choice(installed_, report::kOfficePrinterKey);
}

bool PrinterSetting::save(std::string_view text) const {
    const auto printer = report::find_printer(installed_, text);
    // The empty text is refused by itself, whatever find_printer makes of it.
    if (text.empty() || !printer)
        return false;
    report::store_printer(report::kOfficePrinterKey, text);
    return true;
}

TfmImpresoras::TfmImpresoras(QWidget* parent)
    : TfmImpresoras(report::installed_printers(), parent) {}

TfmImpresoras::TfmImpresoras(std::vector<std::string> installed, QWidget* parent)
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
    combo_ = new QComboBox(group);
    combo_->setObjectName(QStringLiteral("ComboBox1"));
    combo_->setEditable(false);
    combo_->setMinimumWidth(320);
    inner->addWidget(combo_);
    layout->addWidget(group);

    connect(save_, &QAction::triggered, this, &TfmImpresoras::guardar);
    connect(exit_, &QAction::triggered, this, &QDialog::reject);
}

void TfmImpresoras::fill() {
    const report::PrinterChoice choice = setting_.load();
    // Cleared first, since a dialog shown a second time would otherwise list every printer twice.
    combo_->clear();
    for (const std::string& name : choice.names)
        combo_->addItem(QString::fromStdString(name));
    // A pick-only list shows no entry for a stored printer that is missing or unreadable.
    combo_->setCurrentIndex(choice.selected);
}

void TfmImpresoras::showEvent(QShowEvent* event) {
    fill();
    if (const QScreen* screen = this->screen()) {
        // Must come before the move, which centres by the final size. With an available area of
        // 1920 by 1080 and a dialog of 400 by 200, the corner goes to (959, 539) - (199, 99) =
        // (760, 440).
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

void TfmImpresoras::guardar() {
    // With no entry selected the text is empty, which save refuses, so the user gets the invalid
    // printer message.
    const std::string text =
        combo_->currentIndex() < 0 ? std::string() : combo_->currentText().toStdString();
    try {
        if (!setting_.save(text)) {
            ui::information(kInvalidPrinterText);
            return;
        }
    } catch (const registry::RegistryError& e) {
        ui::error_box(e.what());
        // The dialog stays open after a failed write, with the selection kept for another try.
        return;
    }
    accept();
}

}  // namespace velmor::printqueue
