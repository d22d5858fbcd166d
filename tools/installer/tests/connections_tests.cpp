/*
 * Checks how connections are created, reopened, rewritten, refused and deleted through the editor,
 * and how they are read back from the key store. The store is a file in the test's temporary
 * folder, selected through VELMOR_REGISTRY. The editor is driven without a window: a test sets its
 * fields, calls Aceptar or Eliminar, then looks at the result and at what the store holds.
 * Confirmations come from scripted answers and notices come back as data, so no message box may
 * appear.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/registry/registry.h"
#include "platform/ui/messages.h"
#include "testing/temp_dir.h"
#include "tools/installer/connection_editor.h"
#include "tools/installer/connections.h"
#include "tools/installer/tests/scripted_answers.h"

namespace velmor::installer {
namespace {

namespace fs = std::filesystem;

class Connections : public ::testing::Test {
  protected:
    // setenv copies the text, so the temporary path may be destroyed at the end of the statement.
    void SetUp() override { ::setenv("VELMOR_REGISTRY", (tmp / "registry.ini").c_str(), 1); }
    void TearDown() override {
        ::unsetenv("VELMOR_REGISTRY");
        // Being in TearDown, this fails a test that made a box appear even when its own body never
        // looks at messages.
        EXPECT_TRUE(messages.shown().empty());
    }
    static ConnectionEditor nueva() {
        ConnectionEditor e;
        e.Mostrar(ModoEditor::Nueva);
        return e;
    }
    static ConnectionEditor abrir(const std::string& nombre) {
        ConnectionEditor e;
        e.Mostrar(ModoEditor::Existente, nombre);
        return e;
    }
    // The questions of successive calls add up in the same list, so asked.size() counts them over
    // the whole test.
    Answer answers(std::vector<bool> yes) { return scripted_answers(std::move(yes), asked); }
    testkit::TempDir tmp{"conexiones"};
    std::vector<std::string> asked;
    ui::MessageRecorder messages;  // the rules never show a box themselves
};

TEST_F(Connections, NewConnectionIsWrittenAndListed) {
    EXPECT_TRUE(ObtenerConexiones().empty());
    ConnectionEditor e = nueva();
    EXPECT_EQ(e.EditNombre, "Local");
    EXPECT_EQ(e.cbTipoConexion, 0);
    EXPECT_FALSE(e.servidor_habilitado);
    EXPECT_FALSE(e.eliminar_habilitado);  // nothing to delete in new mode
    EXPECT_EQ(e.EditCarpetaDatos, kCarpetaDatosInicial);
    // The defaults of new mode already form a complete local connection, so it can be accepted
    // without filling anything in.
    const EditorStep local_paso = e.Aceptar();
    EXPECT_TRUE(local_paso.cierra);
    EXPECT_TRUE(local_paso.notices.empty());
    // A local connection is saved with an empty server name.
    const Conexion local = LeerConexion("Local");
    // The type box and the stored value run opposite ways: position 0, local, is stored as 1, and
    // position 1, remote, as 0.
    EXPECT_EQ(local.tipo_acceso, 1);
    EXPECT_EQ(local.protocolo, 0);
    EXPECT_EQ(local.directorio_datos, kCarpetaDatosInicial);
    // The key path is spelled out rather than built from kClaveConexiones, which pins the stored
    // location. The value must also have the string type, not merely be blank.
    registry::RegistryData server;
    registry::GetRegistryData(registry::RootKey::LocalMachine,
                              "\\SOFTWARE\\Dantrexa\\Conexiones\\Local", server,
                              "Nombre del servidor");
    EXPECT_EQ(server, registry::RegistryData(std::string()));

    ConnectionEditor r = nueva();
    r.EditNombre = "Oficina";
    r.ElegirTipo(1);
    EXPECT_TRUE(r.servidor_habilitado);
    r.EditServidor = "srv";
    r.cbProtocolo = 2;
    r.EditCarpetaDatos = "/srv/datos/";
    EXPECT_TRUE(r.Aceptar().cierra);
    EXPECT_EQ(ObtenerConexiones(), (std::vector<std::string>{"Local", "Oficina"}));

    ConnectionEditor a = abrir("Oficina");
    EXPECT_FALSE(a.nombre_editable);
    EXPECT_EQ(a.cbTipoConexion, 1);
    EXPECT_TRUE(a.servidor_habilitado);
    EXPECT_EQ(a.EditServidor, "srv");
    EXPECT_EQ(a.cbProtocolo, 2);
    EXPECT_EQ(a.EditCarpetaDatos, "/srv/datos/");
    // An existing connection is rewritten under its own name whatever the name box says.
    a.ElegirTipo(0);
    a.EditNombre = "Otro";
    const EditorStep reescrita = a.Aceptar();
    EXPECT_TRUE(reescrita.cierra);
    EXPECT_TRUE(reescrita.notices.empty());
    // ElegirTipo(0) made the remote connection local, so "Oficina" now holds 1 where it held 0.
    // The count staying at 2 shows that no "Otro" was added.
    EXPECT_EQ(LeerConexion("Oficina").tipo_acceso, 1);
    EXPECT_EQ(ObtenerConexiones().size(), 2u);
}

TEST_F(Connections, NewModeDoesNotOverwriteAConnectionOfTheSameName) {
    // Type 0, folder "/a/" and server "srv" all differ from what the new editor would save, so an
    // overwrite would show in the checks at the end.
    GrabarConexion({"Local", 0, 1, "/a/", "srv"});
    ConnectionEditor e = nueva();
    e.EditNombre = "LOCAL";  // the key store ignores letter case
    e.EditCarpetaDatos = "/b/";
    const EditorStep paso = e.Aceptar();
    EXPECT_FALSE(paso.cierra);
    ASSERT_EQ(paso.notices.size(), 1u);
    EXPECT_EQ(paso.notices[0].kind, ui::MessageKind::Information);
    EXPECT_EQ(paso.notices[0].text,
              "Ya existe una conexión con el nombre LOCAL.\rÁbrala para "
              "cambiarla o escriba otro nombre.");
    const Conexion c = LeerConexion("Local");
    EXPECT_EQ(c.tipo_acceso, 0);
    EXPECT_EQ(c.directorio_datos, "/a/");
    EXPECT_EQ(c.servidor, "srv");
}

TEST_F(Connections, NamesThatCannotNameAKeyAreRefused) {
    // A backslash separates key levels, so "a\b" would name a key inside another one. Blank names,
    // a closing bracket, line breaks and a tab are refused as well.
    for (const char* bad : {"", "  ", "a\\b", "a]", "[x]", "uno\ndos", "uno\rdos", "tab\there"}) {
        ConnectionEditor e = nueva();
        e.EditNombre = bad;
        const EditorStep paso = e.Aceptar();
        EXPECT_FALSE(paso.cierra) << bad;
        ASSERT_EQ(paso.notices.size(), 1u) << bad;
        EXPECT_EQ(paso.notices[0].kind, ui::MessageKind::Information) << bad;
        EXPECT_FALSE(paso.notices[0].text.empty()) << bad;
    }
    EXPECT_TRUE(ObtenerConexiones().empty());
    // An opening bracket without its closing one and a colon are accepted. revisar_nombre gives a
    // false value when it has no objection.
    for (const char* good : {"Local", "Oficina 2", "Año [2026", "C:datos"}) {
        EXPECT_FALSE(revisar_nombre(good)) << good;
    }
}

TEST_F(Connections, DeletingAsksFirstAndIsImpossibleInNewMode) {
    GrabarConexion({"Local", 1, 0, "/a/", ""});
    GrabarConexion({"Oficina", 0, 0, "/b/", "srv"});
    // New mode: the name box says "Local", and nothing is deleted.
    ConnectionEditor n = nueva();
    // The scripted answer is yes, so a false result with no question asked shows that the mode is
    // checked before the user is consulted.
    EXPECT_FALSE(n.Eliminar(answers({true})));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(ObtenerConexiones().size(), 2u);

    ConnectionEditor a = abrir("Local");
    EXPECT_TRUE(a.eliminar_habilitado);
    EXPECT_FALSE(a.Eliminar(answers({false})));
    EXPECT_EQ(asked, std::vector<std::string>{"¿Desea eliminar la conexión Local?"});
    EXPECT_EQ(ObtenerConexiones().size(), 2u);
    EXPECT_TRUE(a.Eliminar(answers({true})));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(ObtenerConexiones(), std::vector<std::string>{"Oficina"});
    // The last one gone, the list is empty.
    ConnectionEditor o = abrir("Oficina");
    EXPECT_TRUE(o.Eliminar(answers({true})));
    EXPECT_TRUE(ObtenerConexiones().empty());
}

TEST_F(Connections, ValueNamesAreReadInEitherCase) {
    const std::string key = std::string(kClaveConexiones) + "\\Vieja";
    using registry::RootKey;
    registry::SetRegistryData(RootKey::LocalMachine, key, std::int32_t{0}, registry::kTypeInteger,
                              "Tipo de Acceso");
    // The protocol is stored as the text "1" while the access type is an integer; LeerConexion
    // must still deliver the protocol as the number 1.
    registry::SetRegistryData(RootKey::LocalMachine, key, std::string("1"), registry::kTypeString,
                              "Protocolo");
    registry::SetRegistryData(RootKey::LocalMachine, key, std::string("/d/"), registry::kTypeString,
                              "Directorio de Datos");
    registry::SetRegistryData(RootKey::LocalMachine, key, std::string("srv"), registry::kTypeString,
                              "Nombre del servidor");
    const Conexion c = LeerConexion("Vieja");
    EXPECT_TRUE(c.remota());
    EXPECT_EQ(c.protocolo, 1);
    EXPECT_EQ(c.directorio_datos, "/d/");
    EXPECT_EQ(c.prefijo(), "srv:");
}

TEST_F(Connections, UnreadableConnectionAndRefusedWriteAreErrors) {
    ConnectionEditor a;
    EXPECT_THROW(a.Mostrar(ModoEditor::Existente, "Nada"), registry::RegistryError);
    // A store that cannot be written: the error box, the editor stays open.
    ::setenv("VELMOR_REGISTRY", (tmp / "no" / "registry.ini").c_str(), 1);
    // The folder "no" is never created, so the write has to fail. The variable changes after the
    // store was already used above, so the path must be looked up again here and not kept from the
    // first use.
    ConnectionEditor e = nueva();
    const EditorStep paso = e.Aceptar();
    EXPECT_FALSE(paso.cierra);
    ASSERT_EQ(paso.notices.size(), 1u);
    EXPECT_EQ(paso.notices[0].kind, ui::MessageKind::Error);
}

}  // namespace
}  // namespace velmor::installer
