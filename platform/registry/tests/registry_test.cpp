/*
 * Checks the key store through its public functions, with a store file of its own for each test.
 * The fixture points VELMOR_REGISTRY at registry.ini in a temporary directory, so the calls under
 * test find that file without being passed a path. Small helpers turn a RegistryError into its
 * code, so a test can compare results as numbers. Beside reading values back, several tests look
 * at the raw text, the file mode or the directory's entries, or write the file by hand, which pins
 * down the format as well as the calls.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "platform/text/numbers.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace velmor::registry;

// Spelled with a leading and no trailing backslash; tests pass other spellings of the same key to
// prove they are equal.
constexpr std::string_view kKey = "\\SOFTWARE\\Travenlux\\KXRUTA";
constexpr RootKey kRoot = RootKey::LocalMachine;

class KeyStore : public ::testing::Test {
  protected:
    // The last argument makes setenv replace a value inherited from the shell, so a test cannot
    // reach the machine's own store.
    void SetUp() override { setenv("VELMOR_REGISTRY", file().c_str(), 1); }
    // Gives the owner full rights again, since a test that stops early may leave the directory at
    // mode 0500. The error_code overload keeps a failure here from throwing.
    void TearDown() override {
        unsetenv("VELMOR_REGISTRY");
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
    }

    fs::path file() const { return dir_ / "registry.ini"; }
    std::string file_text() const { return velmor::testkit::read_file(file()); }
    // The result holds whichever alternative the store filled in, so comparing it with a
    // RegistryData checks the type as well as the content. Errors pass through to the caller.
    static RegistryData get(std::string_view key, std::string_view name) {
        RegistryData value;
        GetRegistryData(kRoot, key, value, name);
        return value;
    }
    // 0 stands for success. An exception other than RegistryError is not caught and fails the
    // test.
    static int error_of_get(std::string_view key, std::string_view name) {
        try {
            static_cast<void>(get(key, name));
        } catch (const RegistryError& e) {
            return e.code();
        }
        return 0;
    }
    // Same convention as error_of_get. A text::ConversionError passes through, so tests of bad
    // integer text use EXPECT_THROW instead.
    static int error_of_set(std::string_view key, const RegistryData& value, int type,
                            std::string_view name) {
        try {
            SetRegistryData(kRoot, key, value, type, name);
        } catch (const RegistryError& e) {
            return e.code();
        }
        return 0;
    }

    // Must stay above dir_: members are initialised in declaration order, and dir_ takes its path
    // from this one.
    velmor::testkit::TempDir tmp_{"registry"};
    const fs::path dir_ = tmp_.path();
};

TEST_F(KeyStore, PathsAndNamesIgnoreCaseAndTrailingBackslash) {
    SetRegistryData(kRoot, "\\SOFTWARE\\Travenlux\\KXRUTA\\", std::string("secreto"), kTypeString,
                    "Passwd");
    EXPECT_EQ(get(kKey, "PASSWD"), RegistryData(std::string("secreto")));
    EXPECT_EQ(get("\\software\\travenlux\\kxruta\\", "passwd"),
              RegistryData(std::string("secreto")));
    EXPECT_EQ(get("SOFTWARE\\Travenlux\\KXRUTA", "Passwd"), RegistryData(std::string("secreto")));

    // Writing under another spelling changes the one value and keeps its first spelling.
    SetRegistryData(kRoot, "\\software\\TRAVENLUX\\kxruta", std::string("otro"), kTypeString,
                    "PASSWD");
    EXPECT_EQ(get(kKey, "Passwd"), RegistryData(std::string("otro")));
    const std::string text = file_text();
    // Header and value name must appear as first written, although the second write spelled both
    // differently.
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Travenlux\\KXRUTA]\n\"Passwd\"=\"otro\"\n"),
              std::string::npos)
        << text;
    // Rules out a second value stored beside the first under the new spelling.
    EXPECT_EQ(text.find("PASSWD"), std::string::npos);

    // In UTF-8, ñ is C3 B1 and Ñ is C3 91, so a comparison that folds just the ASCII letters would
    // miss this value.
    SetRegistryData(kRoot, kKey, std::string("x"), kTypeString, "Año");
    EXPECT_EQ(get(kKey, "AÑO"), RegistryData(std::string("x")));

    // Root keys are separate.
    RegistryData value;
    EXPECT_THROW(GetRegistryData(RootKey::CurrentUser, kKey, value, "Passwd"), RegistryError);
}

TEST_F(KeyStore, TypedValuesReadBackByTheirType) {
    // The length is given because the text starts with a zero byte, which would end a plain C
    // string at once. The byte FF also makes it invalid UTF-8.
    const std::string binary("\0\x01\"\\\xff\n", 6);
    // Gathers quotes, backslashes, line breaks and the characters ; [ ] = that have a meaning in
    // the store's own syntax, so poor escaping would split or cut the value.
    const std::string awkward = "dice \"hola\"\\C:\\ruta\r\nsegunda\tlínea ; [x] =";
    // written and read are separate because the type decides what comes back, not the alternative
    // passed in.
    struct Case {
        std::string name;
        RegistryData written;
        int type;
        RegistryData read;
    };
    // Two rows change alternative: the text "2147483647", the largest 32-bit integer, returns as
    // an integer, and the integer 500 returns as the text "500". The empty name is a value like
    // the others, and empty text and empty bytes must read back as empty, not as missing.
    const Case cases[] = {
        {"Impresora", std::string("HP LaserJet 1020"), kTypeString,
         std::string("HP LaserJet 1020")},
        {"Vacio", std::string(), kTypeString, std::string()},
        {"Raro", awkward, kTypeString, awkward},
        {"Ruta", std::string("%HOME%\\bin"), kTypeExpandString, std::string("%HOME%\\bin")},
        {"Numero", std::int32_t{-12}, kTypeInteger, std::int32_t{-12}},
        {"NumeroTexto", std::string("2147483647"), kTypeInteger, std::int32_t{2147483647}},
        {"NumeroComoTexto", std::int32_t{500}, kTypeString, std::string("500")},
        {"Bytes", binary, kTypeBinary, binary},
        {"SinBytes", std::string(), kTypeBinary, std::string()},
        {"", std::string("valor por omisión"), kTypeString, std::string("valor por omisión")},
    };
    for (const auto& c : cases) {
        SetRegistryData(kRoot, kKey, c.written, c.type, c.name);
    }
    // Read back after all writes, so each value survived the rewrites of the others.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get(kKey, c.name), c.read);
    }
}

// Text values read as they are, integers in decimal; a missing value or key is the same error as
// for the typed read.
TEST_F(KeyStore, ValuesReadAsText) {
    // The value ends in a backslash, which would swallow the closing quote in the file if it were
    // stored unescaped.
    SetRegistryData(kRoot, kKey, std::string("C:\\Datos\\"), kTypeString, "Datos");
    SetRegistryData(kRoot, kKey, std::int32_t{-12}, kTypeInteger, "Numero");
    SetRegistryData(kRoot, kKey, std::string("2147483647"), kTypeInteger, "Tope");
    // The leading zeros must survive; a detour through an integer would give "7".
    SetRegistryData(kRoot, kKey, std::string("007"), kTypeString, "Clave");
    EXPECT_EQ(GetRegistryText(kRoot, kKey, "Datos"), "C:\\Datos\\");
    EXPECT_EQ(GetRegistryText(kRoot, kKey, "numero"), "-12");
    EXPECT_EQ(GetRegistryText(kRoot, kKey, "Tope"), "2147483647");
    EXPECT_EQ(GetRegistryText(kRoot, kKey, "Clave"), "007");
    // The string_view conversions give both tuples the same type, which the braced list needs to
    // be deduced.
    for (const auto& [key, name, code] :
         {std::tuple{kKey, std::string_view("Falta"), kErrorCantRead},
          std::tuple{std::string_view("\\SOFTWARE\\Otra"), std::string_view("Datos"),
                     kErrorFileNotFound}}) {
        try {
            static_cast<void>(GetRegistryText(kRoot, key, name));
            // Reached when the call returns normally; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << name;
        } catch (const RegistryError& e) {
            EXPECT_EQ(e.code(), code) << name;
        }
    }
}

TEST_F(KeyStore, TypeZeroKeepsTheExistingType) {
    SetRegistryData(kRoot, kKey, std::int32_t{1}, kTypeInteger, "Contador");
    // The text "7" is converted because the value is already an integer, so it reads back as the
    // integer 7 and not as text.
    SetRegistryData(kRoot, kKey, std::string("7"), kTypeExisting, "Contador");
    EXPECT_EQ(get(kKey, "Contador"), RegistryData(std::int32_t{7}));
    SetRegistryData(kRoot, kKey, std::string("%TEMP%"), kTypeExpandString, "Temporal");
    SetRegistryData(kRoot, kKey, std::string("%TMP%"), kTypeExisting, "Temporal");
    EXPECT_EQ(get(kKey, "Temporal"), RegistryData(std::string("%TMP%")));
    // A typed read returns a plain string for both text types, so the file's expand: prefix is
    // what shows that the type was kept.
    EXPECT_NE(file_text().find("\"Temporal\"=expand:\"%TMP%\""), std::string::npos);
}

TEST_F(KeyStore, ErrorCodes) {
    EXPECT_EQ(error_of_get(kKey, "Impresora"), kErrorFileNotFound);  // no store file yet

    SetRegistryData(kRoot, kKey, std::string("HP"), kTypeString, "Impresora");
    EXPECT_EQ(error_of_get("\\SOFTWARE\\Travenlux\\OTRA", "Impresora"), kErrorFileNotFound);
    EXPECT_EQ(error_of_get(kKey, "FechaYHoraUltSincronizacion"), kErrorCantRead);
    // A parent key exists once a key below it does.
    EXPECT_EQ(error_of_get("\\SOFTWARE\\Travenlux\\", "Impresora"), kErrorCantRead);

    // Type 0 for a new value fails, but the key is created as the system does.
    const std::string_view fresh = "\\SOFTWARE\\Travenlux\\NUEVA";
    EXPECT_EQ(error_of_set(fresh, std::string("x"), kTypeExisting, "Valor"), kErrorCantWrite);
    EXPECT_EQ(error_of_get(fresh, "Valor"), kErrorCantRead);
    // 5 and -1 lie just outside the known types 0 to 4. Both must fail before the value changes,
    // as the read of "HP" below confirms.
    EXPECT_EQ(error_of_set(kKey, std::string("x"), 5, "Impresora"), kErrorCantWrite);
    EXPECT_EQ(error_of_set(kKey, std::string("x"), -1, "Impresora"), kErrorCantWrite);
    EXPECT_EQ(get(kKey, "Impresora"), RegistryData(std::string("HP")));

    // The doubled separator leaves an empty name in the middle of the path, unlike a backslash at
    // either end, which is accepted.
    EXPECT_EQ(error_of_set("\\SOFTWARE\\\\Travenlux", std::string("x"), kTypeString, "V"),
              kErrorBadPathname);
    // A key's header takes one line of the file, so a line break in its name is refused, here even
    // for a read.
    EXPECT_EQ(error_of_get("\\SOFTWARE\\Tra\nvenlux", "V"), kErrorBadPathname);

    // A text that is not an integer writes nothing.
    EXPECT_THROW(SetRegistryData(kRoot, kKey, std::string("abc"), kTypeInteger, "Impresora"),
                 velmor::text::ConversionError);
    EXPECT_EQ(get(kKey, "Impresora"), RegistryData(std::string("HP")));
}

TEST_F(KeyStore, DamagedStoreIsReportedNotRewritten) {
    // In order: a value before any key, an unclosed quote, a dword with two digits instead of
    // eight, bytes of one digit, a trailing comma, an unknown escape, an \x escape with one digit,
    // an unquoted name and an unclosed header.
    const std::string damaged[] = {
        "\"Suelto\"=\"sin clave\"\n",
        "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"A\"=\"sin cierre\n",
        "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"A\"=dword:12\n",
        "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"A\"=hex:4,1\n",
        "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"A\"=hex:41,\n",
        "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"A\"=\"\\q\"\n",
        "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"A\"=\"\\x4\"\n",
        "[HKEY_LOCAL_MACHINE\\SOFTWARE]\nA=\"b\"\n",
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\n",
    };
    for (const auto& text : damaged) {
        SCOPED_TRACE(text);
        // The unnamed stream is destroyed at the end of the statement, so the text is on file
        // before the store is read.
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
        EXPECT_EQ(error_of_get("\\SOFTWARE", "A"), kErrorStoreCorrupt);
        EXPECT_EQ(error_of_set("\\SOFTWARE", std::string("x"), kTypeString, "A"),
                  kErrorStoreCorrupt);
        // The failed write must leave the bytes untouched, so the damaged file can still be
        // repaired by hand.
        EXPECT_EQ(file_text(), text);
    }
}

TEST_F(KeyStore, ReadsHandWrittenStoreWithCrLf) {
    // Covers what a person may type: a comment, a blank line, a lower-case root name and hex
    // digits in mixed case. The dword 0000c350 is 12*4096 + 3*256 + 5*16 = 50000.
    std::ofstream(file(), std::ios::binary)
        << "; comentario\r\n\r\n[hkey_local_machine\\Software\\Travenlux\\KXRUTA]\r\n"
           "\"LR\"=\"R\"\r\n\"Puerto\"=dword:0000c350\r\n\"Firma\"=hex:CA,fe\r\n";
    EXPECT_EQ(get(kKey, "lr"), RegistryData(std::string("R")));
    EXPECT_EQ(get(kKey, "Puerto"), RegistryData(std::int32_t{50000}));
    EXPECT_EQ(get(kKey, "Firma"), RegistryData(std::string("\xca\xfe")));
}

TEST_F(KeyStore, NewStoreIsNotWorldReadableAndRewritesKeepTheMode) {
    SetRegistryData(kRoot, kKey, std::string("cifrado"), kTypeString, "Passwd");
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A mode different from the default shows that the next write copies it: the store is replaced
    // by a new file, which would not inherit it by itself.
    ASSERT_EQ(::chmod(file().c_str(), 0600), 0);
    SetRegistryData(kRoot, kKey, std::string("R"), kTypeString, "LR");
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left beside the store.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);  // the store and its lock file
}

TEST_F(KeyStore, TwoProcessesWritingAtOnceLoseNoValue) {
    // Gives names A0 to A149 and B0 to B149, 300 values in one key. Each write replaces the whole
    // file, so a write based on a stale read would drop the other process's values.
    constexpr int kValues = 150;
    const auto writer = [](char who) {
        for (int i = 0; i < kValues; ++i) {
            SetRegistryData(kRoot, kKey, std::int32_t{i}, kTypeInteger,
                            std::string(1, who) + std::to_string(i));
        }
    };
    pid_t children[2] = {};
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        // The child leaves through _exit on both paths, so it neither goes on running the tests
        // nor destroys its copy of the fixture, whose directory the parent still uses.
        if (children[c] == 0) {
            try {
                writer(c == 0 ? 'A' : 'B');
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
    }
    // Both children must have ended before the values are read. A child killed by a signal fails
    // the check as well as one that returned 1.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const char who : {'A', 'B'}) {
        for (int i = 0; i < kValues; ++i) {
            EXPECT_EQ(get(kKey, std::string(1, who) + std::to_string(i)),
                      RegistryData(std::int32_t{i}));
        }
    }
}

TEST_F(KeyStore, UnreadableOrUnwritableStoreIsAccessDenied) {
    // Root passes the permission checks, so the expected errors would not occur.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not apply to root";
    }
    SetRegistryData(kRoot, kKey, std::string("HP"), kTypeString, "Impresora");
    ASSERT_EQ(::chmod(file().c_str(), 0), 0);
    EXPECT_EQ(error_of_get(kKey, "Impresora"), kErrorAccessDenied);
    // With the file usable again, the next failure can come just from the directory.
    ASSERT_EQ(::chmod(file().c_str(), 0640), 0);
    // Without write permission on the directory no temporary file can be created or renamed there,
    // so the write fails although the store file itself is writable.
    ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);
    EXPECT_EQ(error_of_set(kKey, std::string("X"), kTypeString, "Impresora"), kErrorAccessDenied);
    ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
    EXPECT_EQ(get(kKey, "Impresora"), RegistryData(std::string("HP")));
}

TEST_F(KeyStore, StorePathComesFromTheEnvironment) {
    EXPECT_EQ(store_path(), file());
    // The second check shows that the path is looked up on each call and not remembered from the
    // first.
    unsetenv("VELMOR_REGISTRY");
    EXPECT_EQ(store_path(), fs::path("/var/lib/velmor/registry.ini"));
}

constexpr std::string_view kConexiones = "\\SOFTWARE\\Dantrexa\\Conexiones";

TEST_F(KeyStore, SubkeysAreListedOnceSortedWithoutRegardToCase) {
    // No store, then a store without the key.
    EXPECT_THROW(
        {
            try {
                // EXPECT_THROW checks the exception's type alone, so the code is compared inside
                // and the exception thrown on.
                ListRegistrySubkeys(kRoot, kConexiones);
            } catch (const RegistryError& e) {
                EXPECT_EQ(e.code(), kErrorFileNotFound);
                throw;
            }
        },
        RegistryError);
    // Creates the store with an unrelated key, so the next call fails for the missing key and no
    // longer for the missing file.
    SetRegistryData(kRoot, kKey, std::string("HP"), kTypeString, "Impresora");
    EXPECT_THROW(ListRegistrySubkeys(kRoot, kConexiones), RegistryError);

    const std::string base(kConexiones);
    // Created first but expected last in the list, so the result cannot simply follow the order of
    // writing.
    SetRegistryData(kRoot, base + "\\remota", std::int32_t{0}, kTypeInteger, "Tipo de acceso");
    SetRegistryData(kRoot, base + "\\Local", std::int32_t{1}, kTypeInteger, "Tipo de acceso");
    // A deeper key names its first level once; another case of a name is the same key.
    SetRegistryData(kRoot, base + "\\Oficina\\Extra", std::int32_t{1}, kTypeInteger, "X");
    // Adds a value to the existing Local key; the list must show that key once, in its first
    // spelling.
    SetRegistryData(kRoot, "\\software\\dantrexa\\conexiones\\LOCAL\\", std::int32_t{2},
                    kTypeInteger, "Protocolo");
    // A sibling key whose name starts like the listed one is not below it.
    SetRegistryData(kRoot, base + "Viejas\\Otra", std::int32_t{1}, kTypeInteger, "X");
    EXPECT_EQ(ListRegistrySubkeys(kRoot, kConexiones),
              (std::vector<std::string>{"Local", "Oficina", "remota"}));
    // An existing key with nothing below it gives an empty list, not an error.
    EXPECT_EQ(ListRegistrySubkeys(kRoot, base + "\\Local"), std::vector<std::string>{});
    EXPECT_EQ(ListRegistrySubkeys(kRoot, base + "\\Oficina"), std::vector<std::string>{"Extra"});
}

TEST_F(KeyStore, DeletingAKeyTakesItsValuesAndTheKeysBelowIt) {
    const std::string base(kConexiones);
    SetRegistryData(kRoot, base + "\\Local", std::int32_t{1}, kTypeInteger, "Tipo de acceso");
    SetRegistryData(kRoot, base + "\\Local\\Sub", std::int32_t{1}, kTypeInteger, "X");
    // Shares the prefix "Local" with the deleted key but is its sibling, so it must survive.
    SetRegistryData(kRoot, base + "\\LocalDos", std::int32_t{0}, kTypeInteger, "Tipo de acceso");
    DeleteRegistryKey(kRoot, "\\software\\DANTREXA\\conexiones\\local");
    EXPECT_EQ(ListRegistrySubkeys(kRoot, kConexiones), std::vector<std::string>{"LocalDos"});
    EXPECT_EQ(error_of_get(base + "\\Local", "Tipo de acceso"), kErrorFileNotFound);
    EXPECT_EQ(error_of_get(base + "\\Local\\Sub", "X"), kErrorFileNotFound);
    EXPECT_EQ(get(base + "\\LocalDos", "Tipo de acceso"), RegistryData(std::int32_t{0}));

    const auto error_of_delete = [](std::string_view key) {
        try {
            DeleteRegistryKey(kRoot, key);
        } catch (const RegistryError& e) {
            return e.code();
        }
        return 0;
    };
    EXPECT_EQ(error_of_delete(base + "\\Local"), kErrorFileNotFound);
    // A lone backslash leaves no key name, so it means the root itself.
    EXPECT_EQ(error_of_delete("\\"), kErrorBadPathname);
    // The last one gone, the key above it is gone too (it held nothing of its own).
    DeleteRegistryKey(kRoot, base + "\\LocalDos");
    EXPECT_THROW(ListRegistrySubkeys(kRoot, kConexiones), RegistryError);
}

}  // namespace
