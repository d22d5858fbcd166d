#include "messages/packets/packet_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/text/base64.h"
#include "platform/text/codepage.h"
#include "platform/text/dates.h"
#include "platform/text/numbers.h"

namespace velmor::packets {

namespace {

constexpr std::string_view kHead =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><DATAPACKET Version="2.0">)"
    "<METADATA><FIELDS>";
constexpr std::string_view kMetadataEnd = "</FIELDS><PARAMS/></METADATA><ROWDATA>";
constexpr std::string_view kTail = "</ROWDATA></DATAPACKET>";

// What one byte of a text becomes inside an attribute value.
struct ByteForm {
    bool same = true;  // the byte itself
    std::uint8_t size = 0;
    std::array<char, 6> bytes{};
};
using ByteForms = std::array<ByteForm, 256>;

void set_form(ByteForm& form, std::string_view text) {
    form.same = false;
    form.size = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), form.bytes.begin());
}

// Bytes of UTF-8 text: the markup characters, CR, LF, TAB and the backslash as references; the
// control characters that XML 1.0 forbids (U+001F among them) left out.
ByteForms utf8_forms() {
    ByteForms t{};
    for (int c = 0; c < 0x20; ++c) {
        set_form(t[static_cast<std::size_t>(c)], "");
    }
    set_form(t['&'], "&amp;");
    set_form(t['<'], "&lt;");
    set_form(t['>'], "&gt;");
    set_form(t['"'], "&quot;");
    set_form(t['\''], "&apos;");
    set_form(t['\r'], "&#013;");
    set_form(t['\n'], "&#010;");
    set_form(t['\t'], "&#009;");
    set_form(t['\\'], "&#092;");
    return t;
}

// Windows-1252 bytes: the same, and the bytes outside ASCII as their UTF-8.
ByteForms cp1252_forms() {
    ByteForms t = utf8_forms();
    for (unsigned b = 0x80; b < 0x100; ++b) {
        set_form(t[b], text::cp1252_to_utf8(std::string(1, static_cast<char>(b))));
    }
    return t;
}

const ByteForms kUtf8Forms = utf8_forms();
const ByteForms kCp1252Forms = cp1252_forms();

void append_in_forms(std::string& out, std::string_view text, const ByteForms& forms) {
    const char* run = text.data();  // start of the bytes not yet copied
    const char* const end = text.data() + text.size();
    for (const char* p = run; p != end; ++p) {
        const ByteForm& form = forms[static_cast<unsigned char>(*p)];
        if (form.same) {
            continue;
        }
        out.append(run, p);
        out.append(form.bytes.data(), form.size);
        run = p + 1;
    }
    out.append(run, end);
}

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
    return "string";
}

void append_escaped(std::string& out, std::string_view text) {
    append_in_forms(out, text, kUtf8Forms);
}

void append_escaped_cp1252(std::string& out, std::string_view bytes) {
    append_in_forms(out, bytes, kCp1252Forms);
}

PacketWriter::PacketWriter(const std::vector<db::Column>& columns) : head_(kHead) {
    fields_.reserve(columns.size());
    for (const db::Column& c : columns) {
        head_ += "<FIELD";
        append_attribute(head_, "attrname", c.alias);
        append_attribute(head_, "fieldtype", field_type_name(c.type));
        if (c.type == db::ColumnType::Text) {
            append_attribute(head_, "WIDTH", text::format_int(c.length));
        } else if (c.type == db::ColumnType::Numeric) {
            append_attribute(head_, "WIDTH", text::format_int(c.precision));
            append_attribute(head_, "DECIMALS", text::format_int(c.scale));
        } else if (c.type == db::ColumnType::TextBlob) {
            append_attribute(head_, "SUBTYPE", "Text");
        } else if (c.type == db::ColumnType::Blob) {
            append_attribute(head_, "SUBTYPE", "Binary");
        }
        if (!c.nullable) {
            append_attribute(head_, "required", "true");
        }
        head_ += "/>";

        std::string prefix = " ";
        append_escaped(prefix, c.alias);
        prefix += "=\"";
        fields_.push_back({c.type, c.scale, std::move(prefix)});
    }
    head_ += kMetadataEnd;
    body_ = head_;
}

void PacketWriter::append_column(const Field& field, const db::Statement& statement,
                                 unsigned index) {
    std::string& out = body_;
    // The attribute of the column's value, none for NULL.
    const auto put = [&](const auto& value, auto write) {
        if (value) {
            out += field.prefix;
            write(*value);
            out += '"';
        }
    };
    switch (field.type) {
        case db::ColumnType::Text:
            put(statement.get_text_bytes(index), [&](const db::Statement::TextBytes& v) {
                if (v.cp1252) {
                    append_escaped_cp1252(out, v.bytes);
                } else {
                    append_escaped(out, v.bytes);
                }
            });
            break;
        case db::ColumnType::SmallInt:
        case db::ColumnType::Integer:
        case db::ColumnType::BigInt:
            put(statement.get_int64(index), [&](std::int64_t v) { text::append_int(out, v); });
            break;
        case db::ColumnType::Float:
        case db::ColumnType::Double:
            put(statement.get_double(index), [&](double v) { text::append_r8(out, v); });
            break;
        case db::ColumnType::Numeric:
            put(statement.get_decimal(index), [&](const text::Decimal& v) {
                if (v.scale() == field.scale) {
                    v.append_to(out);
                } else {
                    v.rescaled(field.scale).append_to(out);
                }
            });
            break;
        case db::ColumnType::Date:
            put(statement.get_date(index),
                [&](const text::Date& v) { text::append_packet_date(out, v); });
            break;
        case db::ColumnType::Time:
            put(statement.get_time(index),
                [&](const text::Time& v) { text::append_packet_time(out, v); });
            break;
        case db::ColumnType::Timestamp:
            put(statement.get_datetime(index),
                [&](const text::DateTime& v) { text::append_packet_datetime(out, v); });
            break;
        case db::ColumnType::TextBlob:
        case db::ColumnType::Blob:
            put(statement.get_blob_bytes(index),
                [&](const std::string& v) { out += text::base64_encode(v); });
            break;
        case db::ColumnType::Boolean:
            put(statement.get_bool(index), [&](bool v) { out += v ? "TRUE" : "FALSE"; });
            break;
    }
}

void PacketWriter::add_row(const db::Statement& statement) {
    body_ += "<ROW";
    for (unsigned i = 0; i < fields_.size(); ++i) {
        append_column(fields_[i], statement, i);
    }
    body_ += "/>";
    ++rows_;
}

std::string PacketWriter::take() {
    body_ += kTail;
    std::string packet = std::move(body_);
    body_.reserve(packet.size());
    body_ = head_;
    rows_ = 0;
    return packet;
}

std::string write_packet(db::Statement& statement) {
    PacketWriter writer(statement.look_up_precision());
    while (statement.fetch()) {
        writer.add_row(statement);
    }
    return writer.take();
}

}  // namespace velmor::packets
