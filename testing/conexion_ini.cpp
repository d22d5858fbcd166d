/*
 * Turns connection settings into the Conexion.ini a server folder needs: conexion_for derives them
 * from a database path, and write_conexion_ini stores them under one section.
 */
#include "testing/conexion_ini.h"

#include "platform/ini/ini.h"
#include "platform/text/base64.h"
#include "platform/text/codepage.h"

namespace velmor::testkit {

// "/tmp/t1/EMPRESA.FDB" gives datos "/tmp/t1/" and empresa "EMPRESA.FDB". The path needs a folder
// part: for a bare file name datos would be "/".
ConexionIni conexion_for(const std::filesystem::path& database) {
    return ConexionIni{.datos = database.parent_path().string() + "/",
                       .empresa = database.filename().string()};
}

std::filesystem::path write_conexion_ini(const std::filesystem::path& folder,
                                         const ConexionIni& c) {
    ini::IniFile f;
    f.set("CONEXION", "LR", c.lr);
    f.set("CONEXION", "SERVIDOR", c.servidor);
    f.set("CONEXION", "DATOS", c.datos);
    f.set("CONEXION", "EMPRESA", c.empresa);
    f.set("CONEXION", "USUARIO", c.usuario);
    // A set passwd is written untouched. Otherwise the conversion precedes base64, so the encoded
    // bytes are Windows-1252, not UTF-8.
    f.set("CONEXION", "PASSWD",
          c.passwd ? *c.passwd : text::base64_encode(text::utf8_to_cp1252(c.password)));
    if (c.registros) {
        f.set("CONEXION", "REGISTROS_A_SINCRONIZAR", *c.registros);
    }
    for (const auto& [key, value] : c.more) {
        f.set("CONEXION", key, value);
    }
    const std::filesystem::path file = folder / "Conexion.ini";
    f.save(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return file;
}

}  // namespace velmor::testkit
