/*
 * Shows one database connection for editing and passes what the user does to reglas, which holds
 * the values and decides. Abrir loads reglas, pintar copies it into the widgets, and leer copies
 * the widgets back just before Aceptar is asked to write. The dialog ends as accepted after a
 * write or a deletion, and Abrir returns that as true. An event filter on the fields makes Enter
 * walk through the form.
 */
#include "tools/installer/ui/connection_editor_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/messages.h"
#include "platform/ui/qtext.h"

namespace velmor::installer {
using ui::q;

ConnectionEditorWindow::ConnectionEditorWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmConexion"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cbTipoConexion = new QComboBox(this);
    // The order is part of the contract: the index goes to reglas as it is, and index 1 is read as
    // remote when Enter moves the focus.
    cbTipoConexion->addItems({QStringLiteral("Local"), QStringLiteral("Remota")});
    EditNombre = new QLineEdit(this);
    EditServidor = new QLineEdit(this);
    cbProtocolo = new QComboBox(this);
    // Here too leer hands over the position and not the text, so reordering the items would change
    // what a stored number means.
    cbProtocolo->addItems(
        {QStringLiteral("TCP/IP"), QStringLiteral("NetBeui"), QStringLiteral("SPX")});
    EditCarpetaDatos = new QLineEdit(this);
    form->addRow(QStringLiteral("Tipo de conexión:"), cbTipoConexion);
    form->addRow(QStringLiteral("Nombre:"), EditNombre);
    form->addRow(QStringLiteral("Servidor:"), EditServidor);
    form->addRow(QStringLiteral("Protocolo:"), cbProtocolo);
    form->addRow(QStringLiteral("Carpeta de datos:"), EditCarpetaDatos);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    btnAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnEliminar = new QPushButton(QStringLiteral("Eliminar..."), this);
    buttons->addWidget(btnAceptar);
    buttons->addWidget(btnCancelar);
    buttons->addWidget(btnEliminar);
    layout->addLayout(buttons);
    for (QWidget* w : std::initializer_list<QWidget*>{cbTipoConexion, EditNombre, EditServidor,
                                                      cbProtocolo, EditCarpetaDatos}) {
        // Each field is watched by itself, since a key press is delivered to the widget that has
        // the focus.
        w->installEventFilter(this);
    }
    // activated is emitted when the user picks an item, not by setCurrentIndex, so filling the
    // form in pintar doesn't run this rule.
    connect(cbTipoConexion, &QComboBox::activated, this, [this](int index) {
        reglas.ElegirTipo(index);
        EditServidor->setEnabled(reglas.servidor_habilitado);
    });
    connect(btnAceptar, &QPushButton::clicked, this, [this] {
        // The typed values must be in reglas before it checks them; without this it would judge
        // those from the last load.
        leer();
        const EditorStep paso = reglas.Aceptar();
        for (const ui::Notice& n : paso.notices) {
            ui::show(n);
        }
        // Notices are shown whether or not the editor closes. When a name is already taken, for
        // example, cierra stays false and the user can correct it in the same window.
        if (paso.cierra) {
            accept();
        }
    });
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnEliminar, &QPushButton::clicked, this, [this] {
        // The question is passed in as a callback, so reglas chooses its text and moment. The
        // editor closes when Eliminar returns true and otherwise stays open.
        if (reglas.Eliminar([](const ui::Notice& n) { return ui::question(n.text); })) {
            accept();
        }
    });
}

bool ConnectionEditorWindow::Abrir(ModoEditor modo, const std::string& nombre) {
    setWindowTitle(modo == ModoEditor::Nueva ? QStringLiteral("Nueva conexión")
                                             : QStringLiteral("Abrir conexión"));
    // Loading can throw; the error is then shown and the editor doesn't open, so the caller gets
    // the same false as for a cancel.
    try {
        reglas.Mostrar(modo, nombre);
    } catch (const std::exception& e) {
        ui::error_box(e.what());
        return false;
    }
    pintar();
    return exec() == QDialog::Accepted;
}

void ConnectionEditorWindow::pintar() {
    cbTipoConexion->setCurrentIndex(reglas.cbTipoConexion);
    EditNombre->setText(q(reglas.EditNombre));
    // Read-only rather than disabled, so the name of a stored connection can still be selected and
    // copied.
    EditNombre->setReadOnly(!reglas.nombre_editable);
    EditServidor->setText(q(reglas.EditServidor));
    EditServidor->setEnabled(reglas.servidor_habilitado);
    cbProtocolo->setCurrentIndex(reglas.cbProtocolo);
    EditCarpetaDatos->setText(q(reglas.EditCarpetaDatos));
    btnEliminar->setEnabled(reglas.eliminar_habilitado);
}

// The reverse of pintar for the five values. What is enabled or editable is not read back, as
// reglas decides that.
void ConnectionEditorWindow::leer() {
    reglas.cbTipoConexion = cbTipoConexion->currentIndex();
    reglas.EditNombre = EditNombre->text().toStdString();
    reglas.EditServidor = EditServidor->text().toStdString();
    reglas.cbProtocolo = cbProtocolo->currentIndex();
    reglas.EditCarpetaDatos = EditCarpetaDatos->text().toStdString();
}

bool ConnectionEditorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        return QDialog::eventFilter(watched, event);
    }
    // Taken from the widget, since reglas holds the type last loaded or chosen there and is not
    // refreshed by leer on each key.
    const bool remota = cbTipoConexion->currentIndex() == 1;
    QWidget* next = nullptr;
    if (watched == cbTipoConexion) {
        // A stored connection skips its read-only name: Enter on the type goes straight to the
        // server if remote, or to the protocol if local.
        next = reglas.nueva() ? static_cast<QWidget*>(EditNombre)
                              : (remota ? static_cast<QWidget*>(EditServidor) : cbProtocolo);
    } else if (watched == EditNombre) {
        // A local connection has its server field disabled, and a disabled widget can't take the
        // focus.
        next = remota ? static_cast<QWidget*>(EditServidor) : cbProtocolo;
    } else if (watched == EditServidor) {
        next = cbProtocolo;
    } else if (watched == cbProtocolo) {
        next = EditCarpetaDatos;
    } else if (watched == EditCarpetaDatos) {
        next = btnAceptar;
    }
    if (next == nullptr) {
        return QDialog::eventFilter(watched, event);
    }
    next->setFocus();
    // Consuming the key keeps Enter from also pressing the dialog's default button, which would
    // save a half-filled form.
    return true;
}

}  // namespace velmor::installer
