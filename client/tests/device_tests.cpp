/*
 * Checks the device serial and the identifier that goes into it. Three hardware numbers and an
 * optional identifier are cut and joined into a text of up to 30 characters, which is ciphered,
 * and the first 30 characters of the result are the serial. The numbers are read from files in a
 * directory the test supplies. The identifier is a row of KXRUTA_CONFIG, so its tests need an
 * upgraded local database.
 */
#include "client/device.h"

#include <gtest/gtest.h>

#include <fstream>

#include "client/cipher/cipher.h"
#include "client/client_error.h"
#include "client/local_database.h"
#include "testing/temp_dir.h"

namespace velmor::client {
namespace {

using testkit::TempDir;

TEST(DeviceSerial, TextComposition) {
    struct Case {
        const char* name;
        HardwareNumbers numbers;
        const char* identifier;
        const char* text;
    };
    // Without an identifier each number gives its first 10 characters. With one, the third gives
    // only 8 and the identifier fills the last two places: "BOARD000" and "07" make "BOARD00007".
    // A blank identifier still takes the 8-character path but adds nothing, hence "BOARD123" and
    // not "BOARD12345". The accented case has 12 characters of two bytes each and must be cut
    // after the tenth character, not the tenth byte.
    const Case cases[] = {
        {"no identifier: 10 + 10 + 10",
         {"BFEBFBFF000906EA", "SERIAL123456", "BOARD00000000016"},
         "",
         "BFEBFBFF00SERIAL1234BOARD00000"},
        {"identifier: 10 + 10 + 8 + 2",
         {"BFEBFBFF000906EA0000", "SERIAL123456", "BOARD00000000016"},
         "07",
         "BFEBFBFF00SERIAL1234BOARD00007"},
        {"short numbers give all they have", {"ABC", "", "XYZ"}, "", "ABCXYZ"},
        {"identifier is trimmed and cut to 2",
         {"P", "B", "BOARD1234567"},
         " 0789 ",
         "PBBOARD12307"},
        {"a blank identifier counts as present", {"P", "B", "BOARD1234567"}, " ", "PBBOARD123"},
        {"characters, not bytes", {"ÁÉÍÓÚáéíóúñÑ", "", ""}, "", "ÁÉÍÓÚáéíóú"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serial_text(c.numbers, c.identifier), c.text) << c.name;
    }
    // With every number long enough the text reaches its full length, 10 + 10 + 10.
    EXPECT_EQ(
        serial_text({std::string(20, 'P'), std::string(12, 'B'), std::string(16, 'M')}, "").size(),
        30u);
}

TEST(DeviceSerial, IsTheStartOfTheCipheredText) {
    const HardwareNumbers numbers{"BFEBFBFF000906EA", "SERIAL123456", "BOARD00000000016"};
    const std::string key = "QUARTZEL2097";
    const std::string serial = ObtieneNoSerie(numbers, "07", key);
    EXPECT_EQ(serial.size(), 30u);
    EXPECT_EQ(serial, cipher::EncriptaTexto(serial_text(numbers, "07"), key).substr(0, 30));
    // The two texts differ only in their thirtieth character, so the cipher has to carry that
    // change into the part of its output that is kept.
    EXPECT_NE(serial, ObtieneNoSerie(numbers, "08", key));
}

TEST(DeviceSerial, HardwareNumbersFromDmiFiles) {
    TempDir dmi;
    // The spaces and the line break around the number must not reach the serial.
    std::ofstream(dmi.path() / "product_serial") << "  VMW-1234 \n";
    std::ofstream(dmi.path() / "board_serial") << "BRD-77\n";
    const HardwareNumbers numbers = read_hardware_numbers(dmi.path());
    EXPECT_EQ(numbers.bios_serial, "VMW-1234");
    EXPECT_EQ(numbers.board_serial, "BRD-77");
#if defined(__x86_64__) || defined(__i386__)
    // Sixteen uppercase hexadecimal digits; other processor families have no expectation here.
    EXPECT_EQ(numbers.processor_id.size(), 16u);
    EXPECT_EQ(numbers.processor_id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
#endif

    // Bytes that are not UTF-8 are read as Windows-1252 and still give a serial.
    std::ofstream(dmi.path() / "board_serial", std::ios::binary) << "BRD\xff\x80\n";
    const HardwareNumbers eight_bit = read_hardware_numbers(dmi.path());
    // In Windows-1252 the byte FF is ÿ and the byte 80 is €.
    EXPECT_EQ(eight_bit.board_serial, "BRDÿ€");
    EXPECT_EQ(ObtieneNoSerie(eight_bit, "", "QUARTZEL2097").size(), 30u);

    // Unreadable or absent numbers are empty.
    const HardwareNumbers none = read_hardware_numbers(dmi.path() / "absent");
    EXPECT_EQ(none.bios_serial, "");
    EXPECT_EQ(none.board_serial, "");
}

class DeviceIdentifier : public ::testing::Test {
  protected:
    // The upgrade has to run first, since KXRUTA_CONFIG does not exist in a new local database. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(ActualizaMetadatos(database).ok); }

    // Tells an update in place from an insert, which the loaded value alone would not show. COUNT
    // gives one row even when nothing matches.
    int rows() {
        db::Transaction transaction(database);
        db::Statement query(transaction,
                            "SELECT COUNT(*) FROM KXRUTA_CONFIG WHERE NOMBRE = 'IDENTIFICADOR'");
        query.open();
        query.fetch();
        return query.get_int32(0).value();
    }

    // Declared before the database, which is created inside it; members are destroyed in reverse
    // order, so the attachment goes first.
    TempDir dir;
    db::Attachment database = create_local_database(dir.path() / "local.fdb");
};

TEST_F(DeviceIdentifier, IsEmptyUntilSavedThenUpdatedInPlace) {
    EXPECT_EQ(CargaIdentificador(database), "");
    GuardaIdentificador(database, "07");
    EXPECT_EQ(CargaIdentificador(database), "07");
    GuardaIdentificador(database, " 9 ");
    EXPECT_EQ(CargaIdentificador(database), " 9 ");  // stored as typed
    EXPECT_EQ(rows(), 1);
}

TEST_F(DeviceIdentifier, FailedSaveKeepsTheOldValue) {
    GuardaIdentificador(database, "07");
    try {
        // One character more than the column holds, so the engine itself refuses the save.
        GuardaIdentificador(database, std::string(101, 'X'));  // VALOR holds 100
        FAIL() << "saved a value longer than the column";
    } catch (const ClientError& e) {
        // Finding the text at position 0 means the message starts with it; what follows is left
        // open.
        EXPECT_EQ(std::string(e.what()).rfind("Error al guardar identificador.", 0), 0u);
    }
    EXPECT_EQ(CargaIdentificador(database), "07");
}

TEST_F(DeviceIdentifier, RowWithoutPositiveIdIsNoIdentifier) {
    {
        db::Transaction transaction(database);
        // The id 0 matters here: the row has the right name and a value, yet it must be treated as
        // if no identifier were stored.
        transaction.execute(
            "INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) VALUES (0, 'IDENTIFICADOR', "
            "'55')");
        transaction.commit();
    }
    EXPECT_EQ(CargaIdentificador(database), "");
    GuardaIdentificador(database, "12");  // id 0: a new row is added
    // The row with id 0 stays beside the new one, since the save did not update it.
    EXPECT_EQ(rows(), 2);
}

TEST(DeviceIdentifierErrors, ReadFailureCarriesTheMessage) {
    TempDir dir;
    db::Attachment database = create_local_database(dir.path() / "local.fdb");  // version 0
    try {
        CargaIdentificador(database);
        FAIL() << "read an identifier without KXRUTA_CONFIG";
    } catch (const ClientError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error al consultar identificador.", 0), 0u);
        // The engine's own text, which names the absent table, must be part of the message.
        EXPECT_NE(std::string(e.what()).find("KXRUTA_CONFIG"), std::string::npos);
    }
}

}  // namespace
}  // namespace velmor::client
