/*
 * Shows an installation wizard as a stack of pages and leaves the decisions to an Asistente, which
 * it shares by reference. The widgets and the Asistente hold the same values twice: leer carries
 * them from the widgets before a step, and pintar carries them back afterwards, together with the
 * page, progress and button states. The login step and the connection editor follow the same order
 * around their own dialogs. Nothing is painted until showEvent has called Mostrar, and closing is
 * subject to reject.
 */
#include "tools/installer/ventana_asistente.h"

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

namespace velmor::installer {
namespace {

// Reads the bytes as UTF-8, which is also what toStdString writes in leer, so accented text
// survives the round trip between widgets and rules.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// Stores the reference without copying, so r has to live longer than this window.
TForm1::TForm1(Asistente& r, QWidget* parent) : QDialog(parent), reglas(r) {
    setWindowTitle(QStringLiteral("Instalador de Velmor Ruta V1.00.00"));
    auto* layout = new QVBoxLayout(this);
    paginas = new QStackedWidget(this);
    // The stack comes first in the vertical layout, so the progress bar and status bar added later
    // sit beneath whichever page is shown.
    layout->addWidget(paginas);

    Panel_1 = pagina(QStringLiteral("Bienvenido al asistente para la instalación del API"),
                     {QStringLiteral("Se recomienda que no existan usuarios conectados."),
                      QStringLiteral("Haga clic en siguiente para preparar el escenario de "
                                     "instalación.  ")});
    btnSiguiente1 = botones(Panel_1, QStringLiteral("Siguiente >"));

    Panel_2 = pagina(QStringLiteral("Información de la aplicación "), {});
    auto* form2 = new QFormLayout;
    eCarpetaDestino = new QLineEdit(Panel_2);
    ePuerto = new QLineEdit(Panel_2);
    ePuerto->setToolTip(QStringLiteral(
        "Ingrese el puerto de salida con el cual se utilizar el servicio. Ejemplo: 8080"));
    eCuentaServicio = new QLineEdit(Panel_2);
    form2->addRow(QStringLiteral("Carpeta destino:"), eCarpetaDestino);
    form2->addRow(QStringLiteral("Puerto:"), ePuerto);
    form2->addRow(QStringLiteral("Cuenta del servicio:"), eCuentaServicio);
    // pagina always installs a QVBoxLayout, which makes this downcast valid. Contents are added
    // before botones so that the button row stays last.
    static_cast<QVBoxLayout*>(Panel_2->layout())->addLayout(form2);
    btnSiguiente2 = botones(Panel_2, QStringLiteral("Siguiente >"));

    Panel_3 = pagina(QStringLiteral("Información del DNS"), {});
    auto* form3 = new QFormLayout;
    eNomServidor = new QLineEdit(Panel_3);
    form3->addRow(QStringLiteral("Nombre del servidor:"), eNomServidor);
    auto* l3 = static_cast<QVBoxLayout*>(Panel_3->layout());
    l3->addLayout(form3);
    cbConectarBD = new QCheckBox(QStringLiteral("Conectar a la base de datos"), Panel_3);
    notaBD1 = new QLabel(
        QStringLiteral("Al conectar, la dirección del servidor queda registrada en la empresa."),
        Panel_3);
    notaBD2 = new QLabel(QStringLiteral("Se pedirá un usuario del ERP y la empresa."), Panel_3);
    l3->addWidget(cbConectarBD);
    l3->addWidget(notaBD1);
    l3->addWidget(notaBD2);
    btnSiguiente3 = botones(Panel_3, QStringLiteral("Siguiente >"));

    pnlConexion = pagina(QStringLiteral("Escriba los datos para poder iniciar sesión."), {});
    auto* formc = new QFormLayout;
    EditUsuario = new QLineEdit(pnlConexion);
    ComBoxConexion = new QComboBox(pnlConexion);
    // The combo offers its own actions as the context menu, so the two actions below must be added
    // to it and not just created.
    ComBoxConexion->setContextMenuPolicy(Qt::ActionsContextMenu);
    accAbrirConexion = new QAction(QStringLiteral("Abrir conexión"), ComBoxConexion);
    accNuevaConexion = new QAction(QStringLiteral("Nueva conexión"), ComBoxConexion);
    ComBoxConexion->addAction(accAbrirConexion);
    ComBoxConexion->addAction(accNuevaConexion);
    // The filter catches Enter in the combo before the combo or the dialog handles it; see
    // eventFilter.
    ComBoxConexion->installEventFilter(this);
    EditContrasenia = new QLineEdit(pnlConexion);
    EditContrasenia->setEchoMode(QLineEdit::Password);
    formc->addRow(QStringLiteral("Nombre de Usuario:"), EditUsuario);
    formc->addRow(QStringLiteral("Conexión:"), ComBoxConexion);
    formc->addRow(QStringLiteral("Contraseña:"), EditContrasenia);
    static_cast<QVBoxLayout*>(pnlConexion->layout())->addLayout(formc);
    auto* rowc = new QHBoxLayout;
    // Regresar is a step of the rules and not a way out, so the standard row with Cancelar is not
    // used here.
    btnCancelar = new QPushButton(QStringLiteral("< Regresar"), pnlConexion);
    btnAceptar = new QPushButton(QStringLiteral("Siguiente >"), pnlConexion);
    rowc->addStretch();
    rowc->addWidget(btnCancelar);
    rowc->addWidget(btnAceptar);
    static_cast<QVBoxLayout*>(pnlConexion->layout())->addLayout(rowc);

    Panel_4 =
        pagina(QStringLiteral("Finalización del asistente para la instalación del API"),
               {QStringLiteral("El asistente ha terminado de instalar el API en su sistema.")});
    auto* row4 = new QHBoxLayout;
    btnFinalizar = new QPushButton(QStringLiteral("Finalizar"), Panel_4);
    btnSalir = new QPushButton(QStringLiteral("Salir"), Panel_4);
    // Salir stays hidden until the rules set mostrar_salir, when pintar swaps it with Finalizar.
    btnSalir->hide();
    row4->addStretch();
    row4->addWidget(btnFinalizar);
    row4->addWidget(btnSalir);
    static_cast<QVBoxLayout*>(Panel_4->layout())->addLayout(row4);

    // The first page added becomes the current one. Later changes go by widget, so the order here
    // does not affect pintar.
    for (QWidget* p : {Panel_1, Panel_2, Panel_3, pnlConexion, Panel_4}) {
        paginas->addWidget(p);
    }
    ProgressBar1 = new QProgressBar(this);
    // Five values are valid, 0 to 4; a progreso of 3 shows 75 percent, and one outside the range
    // leaves the bar as it was.
    ProgressBar1->setRange(0, 4);
    layout->addWidget(ProgressBar1);
    auto* status = new QStatusBar(this);
    barra1 = new QLabel(status);
    barra2 = new QLabel(status);
    // The stretch of 1 gives the first panel the spare width, while the second takes what its text
    // needs.
    status->addWidget(barra1, 1);
    status->addWidget(barra2);
    layout->addWidget(status);

    // Hiding a dialog inside exec() would end it: the window is disabled instead.
    reglas.al_ocultar = [this](bool oculta) {
        setEnabled(!oculta);
        QCoreApplication::processEvents();
    };

    fmConexion = new TfmConexion(this);
    fmEmpresas = new TfmEmpresas(this);

    connect(btnSiguiente1, &QPushButton::clicked, this, [this] { paso(&Asistente::Siguiente1); });
    connect(btnSiguiente2, &QPushButton::clicked, this, [this] { paso(&Asistente::Siguiente2); });
    connect(btnSiguiente3, &QPushButton::clicked, this, [this] { paso(&Asistente::Siguiente3); });
    connect(btnFinalizar, &QPushButton::clicked, this, [this] {
        // paso has already repainted when cerrar is read. If it is set, close() ends in reject,
        // which then does not consult PuedeCerrar.
        paso(&Asistente::Finalizar);
        if (reglas.cerrar) {
            close();
        }
    });
    connect(btnSalir, &QPushButton::clicked, this, &QDialog::close);
    // Written out instead of using paso because SiguienteLogin takes an argument. The lambda lends
    // it the company chooser, so the rules can ask for a company without knowing about windows.
    connect(btnAceptar, &QPushButton::clicked, this, [this] {
        leer();
        reglas.SiguienteLogin(
            [this](const std::vector<std::string>& empresas, const std::string& antes) {
                return fmEmpresas->Elegir(empresas, antes);
            });
        pintar();
        // Has to wait for pintar: a field in a disabled window cannot take the focus.
        if (reglas.foco_usuario) {
            EditUsuario->setFocus();
        }
    });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { paso(&Asistente::RegresarLogin); });
    // The mode is a plain string that editar_conexion compares with "I" and also hands to the
    // editor.
    connect(accAbrirConexion, &QAction::triggered, this, [this] { editar_conexion("A"); });
    connect(accNuevaConexion, &QAction::triggered, this, [this] { editar_conexion("I"); });
}

// Builds a page with a bold title and one label per text, stacked from the top. The layout type is
// part of the contract, since callers cast to it.
QWidget* TForm1::pagina(const QString& titulo, const QStringList& textos) {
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

// Call this last on a page, as it closes the layout with a stretch and the row of buttons. The
// caller connects the returned button; Cancelar already leads to reject through close().
QPushButton* TForm1::botones(QWidget* page, const QString& siguiente) {
    auto* row = new QHBoxLayout;
    auto* next = new QPushButton(siguiente, page);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), page);
    row->addStretch();
    row->addWidget(next);
    row->addWidget(cancel);
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
    static_cast<QVBoxLayout*>(page->layout())->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    return next;
}

// Must run before each step, or the rules would work on old values and pintar would then put those
// back over what the user typed.
void TForm1::leer() {
    reglas.eCarpetaDestino = eCarpetaDestino->text().toStdString();
    reglas.ePuerto = ePuerto->text().toStdString();
    reglas.eCuentaServicio = eCuentaServicio->text().toStdString();
    reglas.eNomServidor = eNomServidor->text().toStdString();
    reglas.cbConectarBD = cbConectarBD->isChecked();
    reglas.EditUsuario = EditUsuario->text().toStdString();
    reglas.EditContrasenia = EditContrasenia->text().toStdString();
    // Qt gives -1 for no selection, a case editar_conexion tests for.
    reglas.conexion = ComBoxConexion->currentIndex();
}

void TForm1::pintar() {
    // Each page is selected by its widget, so a new Pagina value needs a case here or the stack
    // would stay on the previous page.
    switch (reglas.pagina) {
        case Pagina::Panel_1:
            paginas->setCurrentWidget(Panel_1);
            break;
        case Pagina::Panel_2:
            paginas->setCurrentWidget(Panel_2);
            break;
        case Pagina::Panel_3:
            paginas->setCurrentWidget(Panel_3);
            break;
        case Pagina::pnlConexion:
            paginas->setCurrentWidget(pnlConexion);
            break;
        case Pagina::Panel_4:
            paginas->setCurrentWidget(Panel_4);
            break;
    }
    ProgressBar1->setValue(reglas.progreso);
    for (QPushButton* b : {btnSiguiente1, btnSiguiente2, btnSiguiente3, btnFinalizar}) {
        b->setEnabled(reglas.boton_habilitado);
    }
    btnFinalizar->setVisible(!reglas.mostrar_salir);
    btnSalir->setVisible(reglas.mostrar_salir);
    eCarpetaDestino->setText(q(reglas.eCarpetaDestino));
    ePuerto->setText(q(reglas.ePuerto));
    eCuentaServicio->setText(q(reglas.eCuentaServicio));
    eNomServidor->setText(q(reglas.eNomServidor));
    // When the database step is configured off, the checkbox and its notes are hidden, but leer
    // still reads the checkbox.
    const bool bd = reglas.config().paso_base_datos;
    cbConectarBD->setVisible(bd);
    notaBD1->setVisible(bd);
    notaBD2->setVisible(bd);
    EditUsuario->setText(q(reglas.EditUsuario));
    // The combo is rebuilt on every paint. Filling it moves the selection to the first row, so the
    // index from the rules is applied afterwards; -1 leaves the combo with no selection.
    ComBoxConexion->clear();
    for (const auto& c : reglas.conexiones) {
        ComBoxConexion->addItem(q(c));
    }
    ComBoxConexion->setCurrentIndex(reglas.conexion);
    barra1->setText(q(reglas.barra_empresa));
    barra2->setText(q(reglas.barra_usuario));
    barra1->setToolTip(q(reglas.barra_hint));
    // Applies the same state as the al_ocultar callback, so a repaint cannot leave the window
    // enabled while oculta is set.
    setEnabled(!reglas.oculta);
}

void TForm1::paso(void (Asistente::*step)()) {
    leer();
    (reglas.*step)();
    pintar();
}

void TForm1::editar_conexion(const std::string& modo) {
    leer();
    // Anything other than "I" counts as editing an existing connection and so needs a selected
    // row.
    const bool nueva = modo == "I";
    if (!nueva && reglas.conexion < 0) {
        return;
    }
    // A new connection starts with an empty name. Otherwise the index is valid for conexiones
    // because pintar filled the combo from that list in the same order.
    const std::string nombre =
        nueva ? std::string() : reglas.conexiones[static_cast<std::size_t>(reglas.conexion)];
    const bool cambio = fmConexion->Abrir(modo, nombre);
    if (cambio) {
        reglas.ObtenerConexiones(false);
    }
    // Runs even when the editor reports no change, which just puts back the values leer has read.
    pintar();
}

void TForm1::showEvent(QShowEvent* event) {
    // Limits the start to a show made by the program while the rules are still on the first page
    // with Paso at 0. Mostrar comes before pintar so that the first paint uses what it prepared.
    if (!event->spontaneous() && reglas.pagina == Pagina::Panel_1 && reglas.Paso == 0) {
        reglas.Mostrar();
        pintar();
    }
    QDialog::showEvent(event);
}

// The close box and Escape come here through QDialog::closeEvent and reject.
void TForm1::reject() {
    // The order matters: once cerrar is set, PuedeCerrar is not called. When both are false the
    // base reject is not reached and the dialog stays open.
    if (reglas.cerrar || reglas.PuedeCerrar()) {
        QDialog::reject();
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ComBoxConexion && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves on to the password instead of pressing a button, and the event stops
            // here. Other keys, and events of other objects, go to the base class.
            EditContrasenia->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace velmor::installer
