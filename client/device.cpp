/*
 * Builds a device serial from hardware numbers and keeps a device identifier in a database row.
 * The serial path runs one way: read_hardware_numbers collects and trims, serial_text cuts and
 * joins, and ObtieneNoSerie ciphers the result and cuts it again. The identifier comes in as an
 * argument, so a caller that wants the stored one loads it with CargaIdentificador first. Both
 * database functions find the row through select_identifier, each in a transaction of its own.
 */
#include "client/device.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "client/cipher/cipher.h"
#include "client/client_error.h"
#include "platform/text/codepage.h"

namespace velmor::client {
namespace {

constexpr std::string_view kSelectIdentifier =
    "SELECT ELEMENTO_ID, VALOR FROM KXRUTA_CONFIG\nWHERE NOMBRE = 'IDENTIFICADOR' ";
constexpr std::string_view kUpdateIdentifier =
    "UPDATE KXRUTA_CONFIG SET VALOR =:V\nWHERE ELEMENTO_ID =:ELEMENTO_ID";
constexpr std::string_view kInsertIdentifier =
    "INSERT INTO KXRUTA_CONFIG(ELEMENTO_ID,NOMBRE,VALOR)\nVALUES(:ELEMENTO_ID,'IDENTIFICADOR',:V)";
constexpr std::string_view kNewId = "EXECUTE PROCEDURE KXRUTA_GEN_DOCTO_ID";
constexpr std::size_t kSerialLength = 30;

// Blanks and control characters off both ends.
std::string trim(std::string_view s) {
    // Without the cast, UTF-8 bytes above 0x7F would be negative where char is signed and would be
    // trimmed as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

// The first n characters (not bytes) of a UTF-8 text.
std::string first_chars(std::string_view s, std::size_t n) {
    const std::u32string chars = text::utf8_to_utf32(s);
    // Cutting on whole code points keeps a multi-byte character from being split; a text shorter
    // than n comes back whole.
    return text::utf32_to_utf8(std::u32string_view(chars).substr(0, n));
}

std::string hex32(std::uint32_t v) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string out(8, '0');
    // Fills from the last digit back, so leading zeros stay: 0x2A gives 0000002A.
    for (int i = 7; i >= 0; --i, v >>= 4)
        out[static_cast<std::size_t>(i)] = digits[v & 0xF];
    return out;
}

std::string read_dmi(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return {};
    // The firmware's strings are 8-bit text, not UTF-8.
    return trim(text::cp1252_to_utf8(bytes));
}

struct Row {
    std::int32_t id = 0;
    std::string value;
};

std::optional<Row> select_identifier(db::Transaction& transaction) {
    db::Statement query(transaction, kSelectIdentifier);
    query.open();
    std::optional<Row> row;
    if (query.fetch()) {
        // A NULL id becomes 0, which both callers treat as no usable row.
        row = Row{query.get_int32(0).value_or(0), query.get_text(1).value_or("")};
    }
    query.close();
    return row;
}

}  // namespace

std::string read_processor_id() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return {};
    // EDX goes first, so a cut to ten characters keeps all eight digits of EDX and the top two of
    // EAX.
    return hex32(edx) + hex32(eax);
#else
    return {};
#endif
}

HardwareNumbers read_hardware_numbers(const std::filesystem::path& dmi_dir) {
    return HardwareNumbers{trim(read_processor_id()), read_dmi(dmi_dir / "product_serial"),
                           read_dmi(dmi_dir / "board_serial")};
}

std::string serial_text(const HardwareNumbers& numbers, std::string_view identifier) {
    std::string text = first_chars(numbers.processor_id, 10) + first_chars(numbers.bios_serial, 10);
    if (identifier.empty())
        return text + first_chars(numbers.board_serial, 10);
    // The total stays within 30 characters: 10 + 10 + 8 + 2. Short numbers are not padded, so the
    // text can be shorter. An identifier of blanks only is not empty, so it still cuts the board
    // serial to 8 but adds nothing once trimmed.
    return text + first_chars(numbers.board_serial, 8) + first_chars(trim(identifier), 2);
}

std::string ObtieneNoSerie(const HardwareNumbers& numbers, std::string_view identifier,
                           std::string_view key) {
    // The cut counts bytes, and a shorter cipher text is returned whole.
    return cipher::EncriptaTexto(serial_text(numbers, identifier), key).substr(0, kSerialLength);
}

std::string CargaIdentificador(db::Attachment& database) {
    try {
        db::Transaction transaction(database);
        const std::optional<Row> row = select_identifier(transaction);
        transaction.commit();
        return row && row->id > 0 ? row->value : std::string();
    } catch (const db::Error& e) {
        throw ClientError(std::string("Error al consultar identificador.") + e.what());
    }
}

void GuardaIdentificador(db::Attachment& database, std::string_view identifier) {
    try {
        db::Transaction transaction(database);
        const std::optional<Row> row = select_identifier(transaction);
        // The lookup and the write share one transaction, and the update goes by the id just
        // found, not by name.
        if (row && row->id != 0) {
            db::Statement update(transaction, kUpdateIdentifier);
            update.set("V", identifier).set("ELEMENTO_ID", row->id);
            update.execute();
        } else {
            db::Statement new_id(transaction, kNewId);
            new_id.execute();
            const std::int32_t id = new_id.get_int32(0).value();
            db::Statement insert(transaction, kInsertIdentifier);
            insert.set("ELEMENTO_ID", id).set("V", identifier);
            insert.execute();
        }
        transaction.commit();
    } catch (const db::Error& e) {
        throw ClientError(std::string("Error al guardar identificador.") + e.what());
    }
}

}  // namespace velmor::client
