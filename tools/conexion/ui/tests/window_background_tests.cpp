// The tool's long actions run off the GUI thread: a version script that waits for the GUI
// thread's timer, the progress window with the scripts' count, the cursor afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "platform/db/db.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/window_test.h"
#include "sql/erp_schema.h"
#include "testing/company_database.h"
#include "tools/conexion/metadata_build.h"
#include "tools/conexion/preparation.h"
#include "tools/conexion/tests/conexion_fixture.h"
#include "tools/conexion/ui/connection_window.h"
#include "tools/conexion/ui/password_window.h"

namespace velmor::conexion {
namespace {

using testing::kKey;

QProgressDialog* shown_progress() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<QProgressDialog*>(w); p != nullptr && p->isVisible())
            return p;
    }
    return nullptr;
}

class LongActions : public testing::ToolFolder {
  protected:
    ui::MessageRecorder messages;
};

// The last version script loops until a generator moves; the GUI thread's timer moves it, through
// an attachment of its own, once the progress window shows that script as the one running.
TEST_F(LongActions, VersionScriptsRunOffTheGuiThreadWithTheirCount) {
    testkit::TempDatabase company =
        testkit::temp_company_database({.tag = "conexion-erp", .kxruta = false});
    company.execute({"CREATE GENERATOR G_LISTO"});
    write_tool_files();
    MetadataContent content = metadata_content(erp::kxruta_scripts(), descriptor.version_table);
    content.versions.push_back(
        {"SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (GEN_ID(G_LISTO, 0) = "
         "0 AND I < 20000000) DO I = I + 1; END^\nSET TERM ; ^\n",
         900});
    build_metadata_database(folder / "qvMetadatos.fdb", descriptor, content);
    const int total = static_cast<int>(content.versions.size());

    ConnectionTool tool(folder.path(), FormaContrasena::Cliente, std::string(kKey));
    ASSERT_FALSE(tool.CargaConfiguracion().fatal);
    ConnectionWindow window(tool);
    window.show();
    window.eCarpetaDatos->setText(QString::fromStdString(company.dir().path().string() + "/"));
    window.eEmpresa->setText(QStringLiteral("EMPRESA.FDB"));

    db::Attachment gui = db::Attachment::attach(company.file().string());
    bool seen = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const QProgressDialog* p = shown_progress();
        if (seen || p == nullptr || p->maximum() != total || p->value() != total - 1)
            return;
        seen = p->labelText() == QStringLiteral("Actualizando la base de datos...");
        gui.execute_immediate("SET GENERATOR G_LISTO TO 1");
    });
    timer.start();
    ui::testing::on_next_modal([](QWidget& modal) {
        auto& password = dynamic_cast<PasswordWindow&>(modal);
        password.eContrasena->setText(QStringLiteral("masterkey"));
        password.btnAceptar->click();
    });
    window.btnConvertirVersiones->click();
    timer.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{
                                    "La base de datos se actualizó correctamente.\nVersión : 900"});
    EXPECT_EQ(shown_progress(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace velmor::conexion
