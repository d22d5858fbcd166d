/*
 * Turns the rows of a database statement into a DATAPACKET XML text. The constructor writes the
 * column descriptions and prepares a prefix per column, add_row appends one ROW for the
 * statement's current record, and take closes the packet and hands out a copy. All of it goes into
 * one buffer that only grows, with size_ marking the end of the written part. Text is escaped
 * through 256-entry tables, one for UTF-8 and one for Windows-1252 input. After take the writer is
 * back behind its head, ready for more rows of the same columns.
 */
#include "messages/packets/packet_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/text/base64.h"
#include "platform/text/codepage.h"
#include "platform/text/dates.h"
#include "platform/text/numbers.h"

namespace velmor::packets {

namespace {

// Ends inside the open FIELDS element, so the constructor can append the FIELD elements directly.
constexpr std::string_view kHead =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><DATAPACKET Version="2.0">)"
    "<METADATA><FIELDS>";
constexpr std::string_view kMetadataEnd = "</FIELDS><PARAMS/></METADATA><ROWDATA>";
constexpr std::string_view kTail = "</ROWDATA></DATAPACKET>";

// What one byte of a text becomes inside an attribute value.
struct ByteForm {
    bool same = true;  // the byte itself
    // A size of 0 with same false drops the byte from the output.
    std::uint8_t size = 0;
    std::array<char, 6> bytes{};  // size of them used
};
using ByteForms = std::array<ByteForm, 256>;

// The text may have at most six bytes, the length of the array it is copied into.
void set_form(ByteForm& form, std::string_view text) {
    form.same = false;
    form.size = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), form.bytes.begin());
}

// Bytes of UTF-8 text: the markup characters, CR, LF, TAB and the backslash as references; the
// control characters that XML 1.0 forbids (U+001F among them) left out.
ByteForms utf8_forms() {
    ByteForms t{};
    // Drops all control characters first; CR, LF and TAB get their references afterwards, so the
    // loop must come before those lines.
    for (int c = 0; c < 0x20; ++c) {
        set_form(t[static_cast<std::size_t>(c)], "");
    }
    set_form(t['&'], "&amp;");
    set_form(t['<'], "&lt;");
    set_form(t['>'], "&gt;");
    set_form(t['"'], "&quot;");
    set_form(t['\''], "&apos;");
    // Written literally in an attribute value, CR, LF and TAB would be normalised to spaces by an
    // XML parser; as references they survive.
    set_form(t['\r'], "&#013;");
    set_form(t['\n'], "&#010;");
    set_form(t['\t'], "&#009;");
    set_form(t['\\'], "&#092;");
    return t;
}

// Windows-1252 bytes: the same, and the bytes outside ASCII as their UTF-8.
ByteForms cp1252_forms() {
    ByteForms t = utf8_forms();
    // Starts from the UTF-8 table, so only the upper half is replaced: byte 0xE9 (é) becomes the
    // two bytes C3 A9.
    for (unsigned b = 0x80; b < 0x100; ++b) {
        set_form(t[b], text::cp1252_to_utf8(std::string(1, static_cast<char>(b))));
    }
    return t;
}

const ByteForms kUtf8Forms = utf8_forms();
const ByteForms kCp1252Forms = cp1252_forms();

// The most a byte becomes ("&quot;"), and the size of every form's bytes.
constexpr std::size_t kLongestForm = std::tuple_size_v<decltype(ByteForm::bytes)>;

// Writes the forms of the bytes at out, which has room for kLongestForm bytes each. A form is
// copied whole (one short move instead of a call) and out moves on by its size.
char* write_in_forms(char* out, std::string_view text, const ByteForms& forms) {
    for (const char c : text) {
        const ByteForm& form = forms[static_cast<unsigned char>(c)];
        if (form.same) {
            *out++ = c;
        } else {
            // Always moves six bytes, even for shorter forms. For "&lt;" out advances by 4 and the
            // next write covers the 2 surplus bytes; this is why each input byte needs room for
            // six.
            std::memcpy(out, form.bytes.data(), kLongestForm);
            out += form.size;
        }
    }
    return out;
}

void append_in_forms(std::string& out, std::string_view text, const ByteForms& forms) {
    const std::size_t size = out.size();
    // Grows for the worst case and trims afterwards: "a<b" reserves 18 bytes and keeps 6. The text
    // must not point into out, since the resize may move its storage.
    out.resize(size + text.size() * kLongestForm);
    const char* end = write_in_forms(out.data() + size, text, forms);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// Only the value is escaped; the name goes out as given, so it must be a valid attribute name.
void append_attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    append_escaped(out, value);
    out += '"';
}

}  // namespace

std::string_view field_type_name(db::ColumnType type) {
    switch (type) {
        case db::ColumnType::Text:
            return "string";
        case db::ColumnType::SmallInt:
            return "i2";
        case db::ColumnType::Integer:
            return "i4";
        case db::ColumnType::BigInt:
            return "i8";
        case db::ColumnType::Float:
        case db::ColumnType::Double:
            return "r8";
        case db::ColumnType::Numeric:
            return "fixed";
        case db::ColumnType::Date:
            return "date";
        case db::ColumnType::Time:
            return "time";
        case db::ColumnType::Timestamp:
            return "dateTime";
        case db::ColumnType::TextBlob:
        case db::ColumnType::Blob:
            return "bin.hex";
        case db::ColumnType::Boolean:
            return "boolean";
    }
    // Reached only by a value outside the cases above, since each of them returns.
    return "string";
}

void append_escaped(std::string& out, std::string_view text) {
    append_in_forms(out, text, kUtf8Forms);
}

void append_escaped_cp1252(std::string& out, std::string_view bytes) {
    append_in_forms(out, bytes, kCp1252Forms);
}

PacketWriter::PacketWriter(const std::vector<db::Column>& columns) : buffer_(kHead) {
    std::string& head = buffer_;
    fields_.reserve(columns.size());
    for (const db::Column& c : columns) {
        head += "<FIELD";
        append_attribute(head, "attrname", c.alias);
        append_attribute(head, "fieldtype", field_type_name(c.type));
        if (c.type == db::ColumnType::Text) {
            // WIDTH is the column's length for Text but the precision for Numeric, which adds its
            // scale as DECIMALS.
            append_attribute(head, "WIDTH", text::format_int(c.length));
        } else if (c.type == db::ColumnType::Numeric) {
            append_attribute(head, "WIDTH", text::format_int(c.precision));
            append_attribute(head, "DECIMALS", text::format_int(c.scale));
        } else if (c.type == db::ColumnType::TextBlob) {
            append_attribute(head, "SUBTYPE", "Text");
        } else if (c.type == db::ColumnType::Blob) {
            append_attribute(head, "SUBTYPE", "Binary");
        }
        // Nullable columns get no attribute at all rather than required="false".
        if (!c.nullable) {
            append_attribute(head, "required", "true");
        }
        head += "/>";

        // Built once per column, escaping included, so that rows merely copy it: alias NOMBRE
        // gives a space followed by NOMBRE=".
        std::string prefix = " ";
        append_escaped(prefix, c.alias);
        prefix += "=\"";
        fields_.push_back({c.type, c.scale, std::move(prefix)});
    }
    head += kMetadataEnd;
    // Remembers where the head ends; take rewinds to this point, so the head is never written
    // twice.
    head_size_ = size_ = head.size();
}

char* PacketWriter::room(std::size_t bytes) {
    if (buffer_.size() - size_ < bytes) {
        // At least doubles, to keep reallocations rare: with 1000 bytes, 900 of them used, a
        // request for 1500 gives max(2000, 2400) = 2400. Growing can move the buffer, so pointers
        // from earlier calls no longer hold.
        buffer_.resize(std::max(buffer_.size() * 2, size_ + bytes));
    }
    return buffer_.data() + size_;
}

void PacketWriter::append(std::string_view text) {
    wrote_to(std::copy(text.begin(), text.end(), room(text.size())));
}

void PacketWriter::append_column(const Field& field, const db::Statement& statement,
                                 unsigned index) {
    // ` NAME="value"` for a value, nothing for NULL; write(p, value) writes at most `most` bytes
    // at p and returns their end.
    const auto put = [&](const auto& value, std::size_t most, auto write) {
        if (!value) {
            return;
        }
        // Reserves prefix, worst-case value and closing quote in one go, so nothing moves while p
        // is in use. A 5-byte prefix and a 4-byte text ask for 5 + 24 + 1 = 30 bytes.
        char* p = room(field.prefix.size() + most + 1);
        p = std::copy(field.prefix.begin(), field.prefix.end(), p);
        p = write(p, *value);
        *p++ = '"';
        wrote_to(p);
    };
    switch (field.type) {
        case db::ColumnType::Text: {
            const auto value = statement.get_text_bytes(index);
            // The bytes come unconverted; their cp1252 flag picks the table, so conversion to
            // UTF-8 and escaping happen in one pass.
            put(value, value ? value->bytes.size() * kLongestForm : 0,
                [](char* p, const db::Statement::TextBytes& v) {
                    return write_in_forms(p, v.bytes, v.cp1252 ? kCp1252Forms : kUtf8Forms);
                });
            break;
        }
        case db::ColumnType::SmallInt:
        case db::ColumnType::Integer:
        case db::ColumnType::BigInt:
            put(statement.get_int64(index), text::kIntChars,
                [](char* p, std::int64_t v) { return text::write_int(p, v); });
            break;
        case db::ColumnType::Float:
        case db::ColumnType::Double:
            put(statement.get_double(index), text::kR8Chars,
                [](char* p, double v) { return text::write_r8(p, v); });
            break;
        case db::ColumnType::Numeric:
            put(statement.get_decimal(index), text::Decimal::kTextChars,
                [&field](char* p, const text::Decimal& v) {
                    // A value whose scale differs from the column's is rescaled first, so the
                    // digits written agree with the DECIMALS announced in the head.
                    return v.scale() == field.scale ? v.write_text(p)
                                                    : v.rescaled(field.scale).write_text(p);
                });
            break;
        case db::ColumnType::Date:
            put(statement.get_date(index), text::kPacketDateTimeChars,
                [](char* p, const text::Date& v) { return text::write_packet_date(p, v); });
            break;
        case db::ColumnType::Time:
            put(statement.get_time(index), text::kPacketDateTimeChars,
                [](char* p, const text::Time& v) { return text::write_packet_time(p, v); });
            break;
        case db::ColumnType::Timestamp:
            put(statement.get_datetime(index), text::kPacketDateTimeChars,
                [](char* p, const text::DateTime& v) { return text::write_packet_datetime(p, v); });
            break;
        case db::ColumnType::TextBlob:
        case db::ColumnType::Blob: {
            const auto bytes = statement.get_blob_bytes(index);
            // A NULL blob stays empty, so put leaves the attribute out. Base64 uses no markup
            // characters, so the text is copied without escaping and its size is the exact bound.
            const auto value = bytes ? std::optional(text::base64_encode(*bytes)) : std::nullopt;
            put(value, value ? value->size() : 0,
                [](char* p, const std::string& v) { return std::copy(v.begin(), v.end(), p); });
            break;
        }
        case db::ColumnType::Boolean:
            // The bound 5 is the length of "FALSE". A false value is written; only NULL is
            // omitted.
            put(statement.get_bool(index), 5, [](char* p, bool v) {
                const std::string_view word = v ? "TRUE" : "FALSE";
                return std::copy(word.begin(), word.end(), p);
            });
            break;
    }
}

// The statement must stand on a fetched record and have the columns given to the constructor in
// the same order, as they are matched by index. A record of only NULLs gives <ROW/>.
void PacketWriter::add_row(const db::Statement& statement) {
    append("<ROW");
    for (unsigned i = 0; i < fields_.size(); ++i) {
        append_column(fields_[i], statement, i);
    }
    append("/>");
    ++rows_;
}

std::string PacketWriter::take() {
    append(kTail);
    // Copies size_ bytes only, because the buffer is usually longer than what has been written.
    std::string packet(buffer_.data(), size_);
    // The next packet is written over this one, after the same head.
    size_ = head_size_;
    rows_ = 0;
    return packet;
}

// Consumes the statement to its last record. With no records the result is still a complete
// packet, with its fields and an empty ROWDATA.
std::string write_packet(db::Statement& statement) {
    PacketWriter writer(statement.look_up_precision());
    while (statement.fetch()) {
        writer.add_row(statement);
    }
    return writer.take();
}

}  // namespace velmor::packets
