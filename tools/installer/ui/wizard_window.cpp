/*
 * Builds the installer wizard's pages and keeps them in step with an InstallWizard, which holds
 * the state and takes the decisions. A step runs in a fixed order: leer copies the widgets into
 * the rules, one InstallWizard method runs, any notices it returns are shown, and pintar rewrites
 * the window from the rules. The first paint happens in showEvent, so the constructor leaves the
 * text fields empty. Cancelar, Salir, Escape and the close box all meet in reject, which can
 * refuse to close.
 */
#include "tools/installer/ui/wizard_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include "platform/ui/messages.h"
#include "platform/ui/qtext.h"

namespace velmor::installer {
using ui::q;

// The rules are held by reference and used by every later handler, so they must outlive the
// window.
WizardWindow::WizardWindow(InstallWizard& r, QWidget* parent) : QDialog(parent), reglas(r) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Instalador de Velmor Ruta V1.00.00"));
    auto* layout = new QVBoxLayout(this);
    paginas = new QStackedWidget(this);
    layout->addWidget(paginas);

    pnlBienvenida = pagina(QStringLiteral("Bienvenido al asistente para la instalación del API"),
                           {QStringLiteral("Se recomienda que no existan usuarios conectados."),
                            QStringLiteral("Haga clic en siguiente para preparar el escenario de "
                                           "instalación.  ")});
    btnSiguiente1 = botones(pnlBienvenida, QStringLiteral("Siguiente >"));

    pnlAplicacion = pagina(QStringLiteral("Información de la aplicación "), {});
    auto* form2 = new QFormLayout;
    eCarpetaDestino = new QLineEdit(pnlAplicacion);
    ePuerto = new QLineEdit(pnlAplicacion);
    ePuerto->setToolTip(QStringLiteral(
        "Ingrese el puerto de salida con el cual se utilizar el servicio. Ejemplo: 8080"));
    eCuentaServicio = new QLineEdit(pnlAplicacion);
    form2->addRow(QStringLiteral("Carpeta destino:"), eCarpetaDestino);
    form2->addRow(QStringLiteral("Puerto:"), ePuerto);
    form2->addRow(QStringLiteral("Cuenta del servicio:"), eCuentaServicio);
    // The cast holds because pagina gives each page a QVBoxLayout. The form must go in before
    // botones runs, or it would land below the buttons.
    static_cast<QVBoxLayout*>(pnlAplicacion->layout())->addLayout(form2);
    btnSiguiente2 = botones(pnlAplicacion, QStringLiteral("Siguiente >"));

    pnlDns = pagina(QStringLiteral("Información del DNS"), {});
    auto* form3 = new QFormLayout;
    eNomServidor = new QLineEdit(pnlDns);
    form3->addRow(QStringLiteral("Nombre del servidor:"), eNomServidor);
    auto* l3 = static_cast<QVBoxLayout*>(pnlDns->layout());
    l3->addLayout(form3);
    cbConectarBD = new QCheckBox(QStringLiteral("Conectar a la base de datos"), pnlDns);
    notaBD1 = new QLabel(
        QStringLiteral("Al conectar, la dirección del servidor queda registrada en la empresa."),
        pnlDns);
    notaBD2 = new QLabel(QStringLiteral("Se pedirá un usuario del ERP y la empresa."), pnlDns);
    l3->addWidget(cbConectarBD);
    l3->addWidget(notaBD1);
    l3->addWidget(notaBD2);
    btnSiguiente3 = botones(pnlDns, QStringLiteral("Siguiente >"));

    pnlConexion = pagina(QStringLiteral("Escriba los datos para poder iniciar sesión."), {});
    auto* formc = new QFormLayout;
    EditUsuario = new QLineEdit(pnlConexion);
    ComBoxConexion = new QComboBox(pnlConexion);
    // With this policy Qt builds the right-click menu from the actions added to the combo, so no
    // menu code is needed.
    ComBoxConexion->setContextMenuPolicy(Qt::ActionsContextMenu);
    accAbrirConexion = new QAction(QStringLiteral("Abrir conexión"), ComBoxConexion);
    accNuevaConexion = new QAction(QStringLiteral("Nueva conexión"), ComBoxConexion);
    ComBoxConexion->addAction(accAbrirConexion);
    ComBoxConexion->addAction(accNuevaConexion);
    ComBoxConexion->installEventFilter(this);
    EditContrasenia = new QLineEdit(pnlConexion);
    EditContrasenia->setEchoMode(QLineEdit::Password);
    formc->addRow(QStringLiteral("Nombre de Usuario:"), EditUsuario);
    formc->addRow(QStringLiteral("Conexión:"), ComBoxConexion);
    formc->addRow(QStringLiteral("Contraseña:"), EditContrasenia);
    static_cast<QVBoxLayout*>(pnlConexion->layout())->addLayout(formc);
    auto* rowc = new QHBoxLayout;
    // This page has its own button row instead of botones because its left button goes back a
    // step, where Cancelar would close the wizard.
    btnCancelar = new QPushButton(QStringLiteral("< Regresar"), pnlConexion);
    btnAceptar = new QPushButton(QStringLiteral("Siguiente >"), pnlConexion);
    rowc->addStretch();
    rowc->addWidget(btnCancelar);
    rowc->addWidget(btnAceptar);
    static_cast<QVBoxLayout*>(pnlConexion->layout())->addLayout(rowc);

    pnlFinal =
        pagina(QStringLiteral("Finalización del asistente para la instalación del API"),
               {QStringLiteral("El asistente ha terminado de instalar el API en su sistema.")});
    auto* row4 = new QHBoxLayout;
    btnFinalizar = new QPushButton(QStringLiteral("Finalizar"), pnlFinal);
    btnSalir = new QPushButton(QStringLiteral("Salir"), pnlFinal);
    // Finalizar and Salir share the row; pintar shows one or the other according to mostrar_salir.
    btnSalir->hide();
    row4->addStretch();
    row4->addWidget(btnFinalizar);
    row4->addWidget(btnSalir);
    static_cast<QVBoxLayout*>(pnlFinal->layout())->addLayout(row4);

    pnlBienvenida->setObjectName(QStringLiteral("Panel_1"));
    pnlAplicacion->setObjectName(QStringLiteral("Panel_2"));
    pnlDns->setObjectName(QStringLiteral("Panel_3"));
    pnlConexion->setObjectName(QStringLiteral("pnlConexion"));
    pnlFinal->setObjectName(QStringLiteral("Panel_4"));
    // In the order of Pagina.
    for (QWidget* p : {pnlBienvenida, pnlAplicacion, pnlDns, pnlConexion, pnlFinal}) {
        paginas->addWidget(p);
    }
    barraProgreso = new QProgressBar(this);
    barraProgreso->setObjectName(QStringLiteral("ProgressBar1"));
    // QProgressBar ignores values outside its range, so progreso has to stay within 0 to 4. A
    // progreso of 2 fills half the bar.
    barraProgreso->setRange(0, 4);
    layout->addWidget(barraProgreso);
    auto* status = new QStatusBar(this);
    barraEmpresa = new QLabel(status);
    barraUsuario = new QLabel(status);
    status->addWidget(barraEmpresa, 1);
    status->addWidget(barraUsuario);
    layout->addWidget(status);

    // Hiding a dialog inside exec() would end it: the window is disabled instead.
    reglas.al_ocultar = [this](bool oculta) {
        // A step runs on the GUI thread, so without processEvents the change of state would not be
        // drawn until the step returned.
        setEnabled(!oculta);
        QCoreApplication::processEvents();
    };

    // Both dialogs are children of this window, which deletes them, and the same two objects serve
    // every later call.
    fmConexion = new ConnectionEditorWindow(this);
    fmEmpresas = new CompanyChooserWindow(this);

    // paso is overloaded on the return type of the step, so the member pointer decides whether
    // notices are shown.
    connect(btnSiguiente1, &QPushButton::clicked, this,
            [this] { paso(&InstallWizard::Siguiente1); });
    connect(btnSiguiente2, &QPushButton::clicked, this,
            [this] { paso(&InstallWizard::Siguiente2); });
    connect(btnSiguiente3, &QPushButton::clicked, this,
            [this] { paso(&InstallWizard::Siguiente3); });
    connect(btnFinalizar, &QPushButton::clicked, this, [this] {
        paso(&InstallWizard::Finalizar);
        // Checked after the step because Finalizar is what may set cerrar. close() then reaches
        // reject, which lets it through without a question.
        if (reglas.cerrar) {
            close();
        }
    });
    connect(btnSalir, &QPushButton::clicked, this, &QDialog::close);
    // SiguienteLogin needs a callback, so this handler repeats the order of paso by hand. The
    // rules call back with the company names and the earlier choice, and get the answer of the
    // chooser while still inside the step.
    connect(btnAceptar, &QPushButton::clicked, this, [this] {
        leer();
        const Notices notices = reglas.SiguienteLogin(
            [this](const std::vector<std::string>& empresas, const std::string& antes) {
                return fmEmpresas->Elegir(empresas, antes);
            });
        for (const ui::Notice& n : notices) {
            ui::show(n);
        }
        pintar();
        // Focus comes after pintar, since a disabled widget refuses it and pintar is what enables
        // the window and selects the page.
        if (reglas.foco_usuario) {
            EditUsuario->setFocus();
        }
    });
    connect(btnCancelar, &QPushButton::clicked, this,
            [this] { paso(&InstallWizard::RegresarLogin); });
    connect(accAbrirConexion, &QAction::triggered, this,
            [this] { editar_conexion(ModoEditor::Existente); });
    connect(accNuevaConexion, &QAction::triggered, this,
            [this] { editar_conexion(ModoEditor::Nueva); });
}

// Callers rely on the layout being a QVBoxLayout and append to it. The page starts as a child of
// the window and passes to the stack when it is added there. An empty textos leaves just the bold
// title.
QWidget* WizardWindow::pagina(const QString& titulo, const QStringList& textos) {
    auto* page = new QWidget(this);
    auto* l = new QVBoxLayout(page);
    auto* title = new QLabel(titulo, page);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    l->addWidget(title);
    for (const QString& t : textos) {
        l->addWidget(new QLabel(t, page));
    }
    return page;
}

QPushButton* WizardWindow::botones(QWidget* page, const QString& siguiente) {
    auto* row = new QHBoxLayout;
    auto* next = new QPushButton(siguiente, page);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), page);
    row->addStretch();
    row->addWidget(next);
    row->addWidget(cancel);
    // The stretch takes the spare height and keeps the buttons at the bottom of the page.
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
    static_cast<QVBoxLayout*>(page->layout())->addLayout(row);
    // Cancelar is wired here for all pages that use this row; the returned button is left for the
    // caller to connect.
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    return next;
}

// Reads every page, not just the visible one, because pintar later rewrites nearly all of these
// widgets and an edit not copied here would be lost.
void WizardWindow::leer() {
    reglas.eCarpetaDestino = eCarpetaDestino->text().toStdString();
    reglas.ePuerto = ePuerto->text().toStdString();
    reglas.eCuentaServicio = eCuentaServicio->text().toStdString();
    reglas.eNomServidor = eNomServidor->text().toStdString();
    reglas.cbConectarBD = cbConectarBD->isChecked();
    reglas.EditUsuario = EditUsuario->text().toStdString();
    reglas.EditContrasenia = EditContrasenia->text().toStdString();
    // The index is -1 when nothing is selected, as with an empty list.
    reglas.conexion = ComBoxConexion->currentIndex();
}

void WizardWindow::pintar() {
    // The enum value is used directly as the stack index, so Pagina and the order of addWidget in
    // the constructor must change together.
    paginas->setCurrentIndex(static_cast<int>(reglas.pagina));
    barraProgreso->setValue(reglas.progreso);
    // One flag governs these four buttons; the two on the login page are not touched by it.
    for (QPushButton* b : {btnSiguiente1, btnSiguiente2, btnSiguiente3, btnFinalizar}) {
        b->setEnabled(reglas.boton_habilitado);
    }
    btnFinalizar->setVisible(!reglas.mostrar_salir);
    btnSalir->setVisible(reglas.mostrar_salir);
    eCarpetaDestino->setText(q(reglas.eCarpetaDestino));
    ePuerto->setText(q(reglas.ePuerto));
    eCuentaServicio->setText(q(reglas.eCuentaServicio));
    eNomServidor->setText(q(reglas.eNomServidor));
    const bool bd = reglas.config().paso_base_datos;
    cbConectarBD->setVisible(bd);
    notaBD1->setVisible(bd);
    notaBD2->setVisible(bd);
    // The password is the one input not written back, so the text typed there stays in the field
    // across repaints.
    EditUsuario->setText(q(reglas.EditUsuario));
    ComBoxConexion->clear();
    for (const auto& c : reglas.conexiones) {
        ComBoxConexion->addItem(q(c));
    }
    // This must follow the filling: clear drops the selection and the first addItem selects row 0.
    // With three connections and conexion at 2, the combo goes to -1, then 0, then 2.
    ComBoxConexion->setCurrentIndex(reglas.conexion);
    barraEmpresa->setText(q(reglas.barra_empresa));
    barraUsuario->setText(q(reglas.barra_usuario));
    barraEmpresa->setToolTip(q(reglas.barra_hint));
    setEnabled(!reglas.oculta);
}

void WizardWindow::paso(void (InstallWizard::*step)()) {
    leer();
    (reglas.*step)();
    pintar();
}

void WizardWindow::paso(Notices (InstallWizard::*step)()) {
    leer();
    // The range expression is evaluated once, so the step runs once and has finished before its
    // first box appears.
    for (const ui::Notice& n : (reglas.*step)()) {
        ui::show(n);
    }
    pintar();
}

void WizardWindow::editar_conexion(ModoEditor modo) {
    leer();
    const bool nueva = modo == ModoEditor::Nueva;
    // Opening an existing connection needs a selected row. With -1 there is no name to look up,
    // and as nothing has changed no repaint is needed.
    if (!nueva && reglas.conexion < 0) {
        return;
    }
    const std::string nombre =
        nueva ? std::string() : reglas.conexiones[static_cast<std::size_t>(reglas.conexion)];
    const bool cambio = fmConexion->Abrir(modo, nombre);
    // The list is reloaded just when the editor reports a change; pintar then refills the combo
    // from it.
    if (cambio) {
        Notices notices;
        reglas.ObtenerConexiones(false, notices);
        for (const ui::Notice& n : notices) {
            ui::show(n);
        }
    }
    pintar();
}

void WizardWindow::showEvent(QShowEvent* event) {
    // Spontaneous events come from the window system, for example on restoring a minimized window,
    // and must not start the wizard again. leer is left out because the still empty fields would
    // overwrite the values in the rules.
    if (!event->spontaneous() && reglas.pagina == Pagina::Bienvenida && reglas.Paso == 0) {
        reglas.Mostrar();
        pintar();
    }
    QDialog::showEvent(event);
}

// The close box and Escape come here through QDialog::closeEvent and reject.
void WizardWindow::reject() {
    // With cerrar set the question is skipped. Otherwise PuedeCerrar decides, using the function
    // passed in to ask the user. If it returns false the dialog stays open, because
    // QDialog::closeEvent ignores the event while the window is still visible.
    if (reglas.cerrar ||
        reglas.PuedeCerrar([](const ui::Notice& n) { return ui::question(n.text); })) {
        QDialog::reject();
    }
}

bool WizardWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ComBoxConexion && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is the main key and Enter the keypad one. Returning true swallows the key, which
        // would otherwise reach the dialog and press its default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditContrasenia->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace velmor::installer
