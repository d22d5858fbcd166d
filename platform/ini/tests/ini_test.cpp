/*
 * Checks the settings files from parsing text in memory to the bytes and permission bits on disk.
 * The first tests work on IniFile::parse and text() alone: lookup, line endings, edits and refused
 * input. The later ones go through load, save, read_value and write_value in the fixture's
 * temporary folder and compare raw bytes, since the encoding differs between disk and memory.
 */
#include "platform/ini/ini.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "platform/files/files.h"
#include "testing/temp_dir.h"

namespace velmor::ini {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
  protected:
    fs::path write(std::string_view name, std::string_view bytes) {
        return testkit::write_file(dir_ / name, bytes);
    }
    // The optional is dereferenced unchecked, so the file must exist.
    static std::string bytes_of(const fs::path& p) { return *files::read_file(p); }

    // dir_ is initialised from tmp_, so tmp_ has to be declared first. The fixture is built anew
    // for each test, which therefore starts with its own folder.
    testkit::TempDir tmp_{"ini"};
    const fs::path dir_ = tmp_.path();
};

TEST_F(IniFileTest, LookupIgnoresCaseAndKeepsValuesVerbatim) {
    const IniFile ini = IniFile::parse(
        "[CONEXION]\r\n"
        "Servidor = 127.0.0.1 \r\n"
        "PASSWD=YWJj==\r\n"
        "Titulo=\"Ruta Norte\"\r\n"
        "Lista=a,b;c\r\n"
        "; comentario=no\r\n"
        "Vacio=\r\n"
        "[Otra]\r\n"
        "Servidor=otro\r\n");
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    // The comment line contains "=" and still must not be found as a key, while the ";" inside
    // "a,b;c" belongs to the value. Quotes and trailing "=" signs stay, and "Servidor" is looked
    // up in its own section only.
    const Case cases[] = {
        {"CONEXION", "SERVIDOR", "127.0.0.1"},
        {"conexion", "servidor", "127.0.0.1"},
        {"Conexion", "passwd", "YWJj=="},
        {"CONEXION", "Titulo", "\"Ruta Norte\""},
        {"CONEXION", "Lista", "a,b;c"},
        {"CONEXION", "Vacio", ""},
        {"CONEXION", "; comentario", std::nullopt},
        {"CONEXION", "Falta", std::nullopt},
        {"OTRA", "servidor", "otro"},
        {"Nada", "Servidor", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.get(c.section, c.key), c.value) << c.section << "/" << c.key;
    }
    EXPECT_EQ(ini.read("CONEXION", "Falta", "500"), "500");
    // A key that is present but empty does not take the default.
    EXPECT_EQ(ini.read("CONEXION", "Vacio", "500"), "");
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"CONEXION", "Otra"}));
    // Names come in file order with their written case, without the comment and without the keys
    // of [Otra].
    EXPECT_EQ(ini.keys("conexion"),
              (std::vector<std::string>{"Servidor", "PASSWD", "Titulo", "Lista", "Vacio"}));
}

TEST_F(IniFileTest, ReadsLfAndCrLfAndKeepsTheLineEnding) {
    const IniFile lf = IniFile::parse("[A]\nk=1\n");
    const IniFile crlf = IniFile::parse("[A]\r\nk=1\r\n");
    EXPECT_EQ(lf.read("a", "K"), "1");
    EXPECT_EQ(crlf.read("a", "K"), "1");
    EXPECT_EQ(lf.text(), "[A]\nk=1\n");
    EXPECT_EQ(crlf.text(), "[A]\r\nk=1\r\n");
    // A default IniFile has no lines, so no line ending appears either.
    EXPECT_EQ(IniFile().text(), "");
}

TEST_F(IniFileTest, SetKeepsEveryOtherLine) {
    IniFile ini = IniFile::parse(
        "; configuración\r\n"
        "[CONEXION]\r\n"
        "ClaveAgente=7\r\n"
        "  AutCobros = N\r\n"
        "\r\n"
        "[Otra]\r\n"
        "x=1\r\n");
    // Finds "  AutCobros = N" despite the case and the blanks; the written spelling stays and the
    // blanks go.
    ini.set("conexion", "AUTCOBROS", "S");
    // The new key goes above the blank line that closes the section, not below it.
    ini.set("CONEXION", "ActivarDepositos", "N");
    // The last line is "x=1", so a blank line is added before the new header.
    ini.set("Nueva", "CATALOGO", "");
    ini.set("Otra", "x", "a=b");
    EXPECT_EQ(ini.text(),
              "; configuración\r\n"
              "[CONEXION]\r\n"
              "ClaveAgente=7\r\n"
              "AutCobros=S\r\n"
              "ActivarDepositos=N\r\n"
              "\r\n"
              "[Otra]\r\n"
              "x=a=b\r\n"
              "\r\n"
              "[Nueva]\r\n"
              "CATALOGO=\r\n");
    EXPECT_EQ(ini.read("otra", "X"), "a=b");
    ini.remove("CONEXION", "claveagente");
    EXPECT_FALSE(ini.get("CONEXION", "ClaveAgente"));
    EXPECT_EQ(ini.read("CONEXION", "AutCobros"), "S");
}

TEST_F(IniFileTest, SetCannotAddLinesOrBreakNames) {
    IniFile ini = IniFile::parse("[A]\r\n");
    // If accepted, the value would add a line "LR=R" that reads as a key of its own; a lone LF
    // would do the same.
    EXPECT_THROW(ini.set("A", "k", "1\r\nLR=R"), std::invalid_argument);
    EXPECT_THROW(ini.set("A", "k", "1\nLR=R"), std::invalid_argument);
    EXPECT_EQ(ini.text(), "[A]\r\n");
    EXPECT_THROW(ini.set("A", "a=b", "1"), std::invalid_argument);
    // Written as "[A]]", this name would read back as "A".
    EXPECT_THROW(ini.set("A]", "k", "1"), std::invalid_argument);
    EXPECT_THROW(ini.set("A", "", "1"), std::invalid_argument);
}

TEST_F(IniFileTest, LoadAndSaveUseWindows1252OnDisk) {
    // The literal is split after \xF1 because the "a" is a hexadecimal digit and would otherwise
    // be read as part of the escape.
    const fs::path p = write("Conexion.ini",
                             "[CONEXION]\r\nEMPRESA=Pe\xF1"
                             "a\r\n");
    IniFile ini = IniFile::load(p);
    EXPECT_TRUE(ini.exists());
    EXPECT_EQ(ini.read("CONEXION", "EMPRESA"), "Peña");
    // In Windows-1252 "ñ" is the byte F1 and "€" is 80, each one byte where UTF-8 needs two and
    // three.
    ini.set("CONEXION", "Titulo", "Año €");
    ini.save(p);
    EXPECT_EQ(bytes_of(p),
              "[CONEXION]\r\nEMPRESA=Pe\xF1"
              "a\r\nTitulo=A\xF1o \x80\r\n");

    const IniFile missing = IniFile::load(dir_ / "Falta.ini");
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.read("CONEXION", "LR", "L"), "L");
}

TEST_F(IniFileTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    const fs::path p = write("Sincronizaciones.ini", "[7]\nID=1\n");
    const fs::path link = dir_ / "viejo.ini";
    // A second name for the same inode: writing in place would change both names, while a rename
    // over p leaves this one with the old content.
    fs::create_hard_link(p, link);
    write_value(p, "7", "ID", "2");
    // A new file took the old one's name: the old inode is untouched.
    EXPECT_EQ(bytes_of(link), "[7]\nID=1\n");
    EXPECT_EQ(bytes_of(p), "[7]\nID=2\n");
    EXPECT_EQ(read_value(p, "7", "id"), "2");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) {
        ++entries;
    }
    // The file and its hard link; a temporary file left behind would be a third entry.
    EXPECT_EQ(entries, 2);
}

TEST_F(IniFileTest, ModeOfTheWrittenFile) {
    const fs::path p = dir_ / "Conexion.ini";
    IniFile ini;
    ini.set("CONEXION", "PASSWD", "c2VjcmV0");
    ini.save(p, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    // A file begun from nothing uses CR LF, and its first section has no blank line above it.
    EXPECT_EQ(bytes_of(p), "[CONEXION]\r\nPASSWD=c2VjcmV0\r\n");
    // write_value keeps the private mode of an existing file.
    write_value(p, "CONEXION", "LR", "L");
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_value(p, "conexion", "lr"), "L");
}

}  // namespace
}  // namespace velmor::ini
