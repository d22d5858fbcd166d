/*
 * Builds the settings window and moves data between its fields and ConexionValues: typed() reads
 * the fields and show_values() fills them. Saving and the maintenance actions take the typed
 * values, run inside background::compute with a waiting text, and show the resulting notices once
 * it has returned. The local or remote choice also controls the server field, so both filling the
 * window and changing the choice end in CambiaTipoConexion.
 */
#include "tools/conexion/ui/connection_window.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/report/background.h"
#include "platform/ui/messages.h"
#include "platform/ui/qtext.h"
#include "tools/conexion/ui/password_window.h"

namespace velmor::conexion {
namespace {

// These texts are also compared with the combo's current text to tell local from remote, and
// show_values relies on their order in addItems: 0 is local, 1 is remote.
const QString kLocal = QStringLiteral("L (LOCAL)");
const QString kRemote = QStringLiteral("R (REMOTA)");

// The parent owns the new field. The object name is read as Latin-1, so names should stay plain
// ASCII.
QLineEdit* line_edit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

using ui::q;

}  // namespace

void show_notices(const Notices& notices) {
    for (const Notice& n : notices) {
        switch (n.kind) {
            case NoticeKind::Information:
                ui::information(n.text);
                break;
            case NoticeKind::Error:
                ui::error_box(n.text);
                break;
            case NoticeKind::Warning:
                ui::warning(n.text);
                break;
        }
    }
}

// Caption, title, password form and values are read from the tool here, so CargaConfiguracion
// should have run before. The widgets start as children of the window; those placed in the tab
// move to its page when the layouts are installed.
ConnectionWindow::ConnectionWindow(ConnectionTool& tool, QWidget* parent)
    : QWidget(parent),
      lblTitulo(new QLabel(this)),
      cbConexion(new QComboBox(this)),
      eServidor(line_edit(this, "eServidor")),
      eProtocolo(line_edit(this, "Edit5")),
      eCarpetaDatos(line_edit(this, "eCarpetaDatos")),
      eEmpresa(line_edit(this, "eEmpresa")),
      eUsuario(line_edit(this, "eUsuario")),
      eContrasena(line_edit(this, "eContrasena")),
      eIPservidor(nullptr),
      btnGuardaryConectar(
          button(this, "btnGuardaryConectar", QStringLiteral("Guardar y Conectar"))),
      btnConvertirVersiones(
          button(this, "btnConvertirVersiones", QStringLiteral("Convertir Versiones"))),
      btnEliminarM(button(this, "btnEliminarM", QStringLiteral("Eliminar Metadatos"))),
      btnAplicarPermisos(button(this, "Button1", QStringLiteral("Aplicar permisos"))),
      btnCerrar(button(this, "btnCerrar", QStringLiteral("Cerrar"))),
      lblVersion(new QLabel(q(std::string(kToolVersion)), this)),
      tool_(tool) {
    setObjectName(QStringLiteral("TfmPrincipal"));
    setMinimumWidth(560);
    setWindowTitle(q(tool.descriptor().caption()));
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    lblTitulo->setText(q(tool.descriptor().title));
    QFont title_font = lblTitulo->font();
    title_font.setPointSize(title_font.pointSize() + 4);
    title_font.setBold(true);
    lblTitulo->setFont(title_font);
    lblVersion->setObjectName(QStringLiteral("Label1"));
    cbConexion->setObjectName(QStringLiteral("ComboBox1"));
    cbConexion->addItems({kLocal, kRemote});
    eProtocolo->setText(QStringLiteral("TCP"));
    // The protocol is shown but cannot be edited. typed() still reads it, since a disabled field
    // keeps its text.
    eProtocolo->setEnabled(false);
    eContrasena->setEchoMode(QLineEdit::Password);

    // Made without a parent; addTab below hands it to the tab widget, which then owns it.
    auto* page = new QWidget;
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(QStringLiteral("Conexión:"), cbConexion);
    form->addRow(QStringLiteral("Servidor:"), eServidor);
    form->addRow(QStringLiteral("Protocolo:"), eProtocolo);
    form->addRow(QStringLiteral("Carpeta de Datos"), eCarpetaDatos);
    form->addRow(QStringLiteral("Empresa (por ejemplo EMPRESA.FDB):"), eEmpresa);
    form->addRow(QStringLiteral("Nombre de Usuario:"), eUsuario);
    form->addRow(QStringLiteral("Contraseña:"), eContrasena);
    // The web service address belongs to the client form. In the server form the pointer stays
    // null, so typed() and show_values() test it before use.
    if (tool.form() == FormaContrasena::Cliente) {
        eIPservidor = line_edit(this, "eIPservidor");
        form->addRow(QStringLiteral("IP de webservice"), eIPservidor);
    }
    auto* save_row = new QHBoxLayout;
    save_row->addStretch();
    save_row->addWidget(btnGuardaryConectar);

    auto* group = new QGroupBox(QStringLiteral("Configurar base de datos"));
    auto* note = new QLabel(QStringLiteral(
        "Si es la primera vez que configura la base de datos solo ejecute \"Convertir "
        "Versiones\". Es importante que nadie se encuentre conectado a la base de datos"));
    note->setWordWrap(true);
    auto* actions = new QHBoxLayout;
    actions->addWidget(btnConvertirVersiones);
    actions->addWidget(btnEliminarM);
    actions->addWidget(btnAplicarPermisos);
    auto* group_layout = new QVBoxLayout(group);
    group_layout->addWidget(note);
    group_layout->addLayout(actions);

    auto* page_layout = new QVBoxLayout(page);
    page_layout->addLayout(form);
    page_layout->addLayout(save_row);
    page_layout->addWidget(group);
    page_layout->addStretch();
    auto* tabs = new QTabWidget(this);
    tabs->addTab(page, QStringLiteral("Conexión"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblVersion);
    bottom->addStretch();
    bottom->addWidget(btnCerrar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitulo);
    layout->addWidget(tabs);
    layout->addLayout(bottom);

    // The lambda drops the new index, because CambiaTipoConexion looks at the combo's current
    // text.
    connect(cbConexion, &QComboBox::currentIndexChanged, this,
            [this](int) { CambiaTipoConexion(); });
    connect(btnGuardaryConectar, &QPushButton::clicked, this, &ConnectionWindow::GuardarYConectar);
    connect(btnConvertirVersiones, &QPushButton::clicked, this,
            &ConnectionWindow::ConvertirVersiones);
    connect(btnEliminarM, &QPushButton::clicked, this, &ConnectionWindow::EliminarMetadatos);
    connect(btnAplicarPermisos, &QPushButton::clicked, this, &ConnectionWindow::AplicarPermisos);
    connect(btnCerrar, &QPushButton::clicked, this, &QWidget::close);

    // Comes last because it needs the combo's items and the decision whether eIPservidor exists.
    show_values(tool.values());
}

// Texts leave the fields as UTF-8, so "año" is four bytes here; any other encoding is left to the
// stores. Without the address field, IPservidor keeps its default.
ConexionValues ConnectionWindow::typed() const {
    ConexionValues v;
    v.set_remote(cbConexion->currentText() == kRemote);
    v.Servidor = eServidor->text().toStdString();
    v.TipoConexion = eProtocolo->text().toStdString();
    v.Datos = eCarpetaDatos->text().toStdString();
    v.Empresa = eEmpresa->text().toStdString();
    v.Usuario = eUsuario->text().toStdString();
    v.Password = eContrasena->text().toStdString();
    if (eIPservidor)
        v.IPservidor = eIPservidor->text().toStdString();
    return v;
}

void ConnectionWindow::show_values(const ConexionValues& v) {
    {
        // Without the blocker a changed index would run CambiaTipoConexion before the server field
        // is filled. The block ends before the fields are set.
        const QSignalBlocker block(cbConexion);
        cbConexion->setCurrentIndex(v.remote() ? 1 : 0);
    }
    eServidor->setText(q(v.Servidor));
    eProtocolo->setText(q(v.TipoConexion));
    eCarpetaDatos->setText(q(v.Datos));
    eEmpresa->setText(q(v.Empresa));
    eUsuario->setText(q(v.Usuario));
    eContrasena->setText(q(v.Password));
    if (eIPservidor)
        eIPservidor->setText(q(v.IPservidor));
    // Called directly because the signal was blocked, and an unchanged index would have sent none.
    // It sets whether the server field can be edited and, for a local connection, replaces a
    // stored "oficina" with "localhost".
    CambiaTipoConexion();
}

// Going to local overwrites the server name, and going back to remote does not restore it: the
// field then shows "localhost", ready to be edited.
void ConnectionWindow::CambiaTipoConexion() {
    if (cbConexion->currentText() == kLocal) {
        eServidor->setText(QStringLiteral("localhost"));
        eServidor->setEnabled(false);
    } else {
        eServidor->setEnabled(true);
    }
}

void ConnectionWindow::GuardarYConectar() {
    const ConexionValues values = typed();
    // The lambda holds values by reference. That works because compute returns the lambda's
    // result, so the call is over before this function's locals go.
    const ConnectionTool::Saved saved = background::compute(
        {"Conectando...", this},
        [this, &values](background::Progress&) { return tool_.GuardarYConectar(values); });
    if (saved.stored)
        show_values(tool_.values());  // as read back; a failed write keeps what was typed
    show_notices(saved.notices);
}

// Shared path of the maintenance actions: ask for the password, gather the inputs, run, show the
// notices. The inputs come from the fields as they stand, saved or not.
void ConnectionWindow::run_action(Notices (*action)(const Preparation&), const char* text) {
    const std::string password = ask_password(this);
    // An empty answer stops here, before anything touches the database.
    if (password.empty())
        return;
    Preparation preparation = tool_.preparation(typed(), password);
    const Notices notices = background::compute({text, this}, [&](background::Progress& progress) {
        // The callback refers to a progress object that belongs to the running compute call, so
        // the action must not keep it for later. The range is set before the position so that, for
        // 3 of 10, the 3 is measured against 10 and not an earlier total.
        preparation.progress = [&progress](int done, int total) {
            progress.range(total);
            progress.position(done);
        };
        return action(preparation);
    });
    show_notices(notices);
}

void ConnectionWindow::ConvertirVersiones() {
    // The namespace is spelled out because, inside the class, the bare name would find the member
    // function of the same name. The same holds for the two actions below.
    run_action(&conexion::ConvertirVersiones, "Actualizando la base de datos...");
}

void ConnectionWindow::EliminarMetadatos() {
    // The confirmation comes before the password prompt, so a refusal ends the action without
    // asking for it.
    if (ui::question(kConfirmDrop))
        run_action(&conexion::EliminarMetadatos, "Eliminando el metadatos...");
}

void ConnectionWindow::AplicarPermisos() {
    // Granting permissions is confirmed first as well, unlike converting versions, which goes
    // straight to the password.
    if (ui::question(kConfirmGrants))
        run_action(&conexion::AplicarPermisos, "Aplicando los permisos...");
}

}  // namespace velmor::conexion
