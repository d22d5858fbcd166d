/*
 * Lets the user pick one company from a modal list and hands back its short name. Elegir copies
 * the names, fills the grid and blocks until the dialog closes; the buttons and the grid's key
 * filter leave their result in NombreEmpresa, which Elegir then returns. Row numbers index both
 * the grid and empresas_, so the two must keep the same order.
 */
#include "tools/installer/ui/company_chooser_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/text/ascii.h"
#include "platform/ui/qtext.h"

namespace velmor::installer {
using ui::q;

// Compares the first byte of each name, both sides in upper case, starting from row 0 each time.
// With ALFA, BETA and OMEGA, 'o' gives 2 and 'z' gives -1; an empty name can't match.
int buscar_empresa(const std::vector<std::string>& empresas, char letra) {
    for (std::size_t i = 0; i < empresas.size(); ++i) {
        if (!empresas[i].empty() && text::ascii_upper(empresas[i].substr(0, 1)) ==
                                        text::ascii_upper(std::string(1, letra))) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

CompanyChooserWindow::CompanyChooserWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmEmpresas"));
    setWindowTitle(QStringLiteral("Seleccionar empresa"));
    auto* layout = new QVBoxLayout(this);
    grid = new QTableWidget(this);
    grid->setColumnCount(1);
    grid->setHorizontalHeaderLabels({QStringLiteral("NOMBRE_CORTO")});
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Key presses go to the grid, which holds the focus, so they have to be caught there before
    // its own handling.
    grid->installEventFilter(this);
    layout->addWidget(grid);
    auto* buttons = new QHBoxLayout;
    btnAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(btnAceptar);
    buttons->addWidget(btnCancelar);
    layout->addLayout(buttons);
    connect(btnAceptar, &QPushButton::clicked, this, &CompanyChooserWindow::aceptar);
    // Cancelling also ends in accept(), so the dialog's result can't tell the two buttons apart;
    // the name "_NINGUNA_" does.
    connect(btnCancelar, &QPushButton::clicked, this, [this] {
        NombreEmpresa = "_NINGUNA_";
        accept();
    });
}

std::string CompanyChooserWindow::Elegir(const std::vector<std::string>& empresas,
                                         const std::string& antes) {
    empresas_ = empresas;
    // Set before the dialog opens, so Escape or the window's close button leaves the earlier name
    // as the result.
    NombreEmpresa = antes;
    grid->setRowCount(static_cast<int>(empresas.size()));
    for (std::size_t i = 0; i < empresas.size(); ++i) {
        // The grid owns its items and deletes the one it replaces, so the dialog can be filled
        // again for another call.
        grid->setItem(static_cast<int>(i), 0, new QTableWidgetItem(q(empresas[i])));
    }
    if (!empresas.empty()) {
        grid->selectRow(0);
    }
    grid->setFocus();
    exec();
    return NombreEmpresa;
}

void CompanyChooserWindow::aceptar() {
    const int row = grid->currentRow();
    // With an empty list there is no current row (-1), and NombreEmpresa keeps the earlier name.
    if (row >= 0 && row < static_cast<int>(empresas_.size())) {
        NombreEmpresa = empresas_[static_cast<std::size_t>(row)];
    }
    accept();
}

bool CompanyChooserWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != grid || event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        aceptar();
        // Consumed here, or the press could go on to the dialog and trigger its default button as
        // well.
        return true;
    }
    const QString typed = key->text();
    // Arrow keys and the like carry no printable text and pass on to the grid. The limit of 0x80
    // keeps the cast to char lossless.
    if (typed.size() == 1 && typed.at(0).isPrint() && typed.at(0).unicode() < 0x80) {
        const int row = buscar_empresa(empresas_, static_cast<char>(typed.at(0).unicode()));
        if (row >= 0) {
            grid->selectRow(row);
        }
        // Consumed even without a match, so the grid's own search, which joins letters typed in
        // quick succession, doesn't move the selection.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace velmor::installer
