#include "messages/packets/packet_writer.h"

#include <array>

#include "platform/text/base64.h"
#include "platform/text/dates.h"
#include "platform/text/numbers.h"

namespace velmor::packets {

namespace {

constexpr std::string_view kHead =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><DATAPACKET Version="2.0">)"
    "<METADATA><FIELDS>";
constexpr std::string_view kMetadataEnd = "</FIELDS><PARAMS/></METADATA><ROWDATA>";
constexpr std::string_view kTail = "</ROWDATA></DATAPACKET>";

// Replacement of each byte inside an attribute value: empty = the byte itself.
constexpr std::array<std::string_view, 256> escape_table() {
    std::array<std::string_view, 256> t{};
    t['&'] = "&amp;";
    t['<'] = "&lt;";
    t['>'] = "&gt;";
    t['"'] = "&quot;";
    t['\''] = "&apos;";
    t['\r'] = "&#013;";
    t['\n'] = "&#010;";
    t['\t'] = "&#009;";
    t['\\'] = "&#092;";
    // Control characters that XML 1.0 forbids (U+001F among them) are left out.
    for (int c = 0; c < 0x20; ++c) {
        if (c != '\t' && c != '\n' && c != '\r') {
            t[static_cast<std::size_t>(c)] = "\x1F";  // marker: left out
        }
    }
    return t;
}
constexpr auto kEscapes = escape_table();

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
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view esc = kEscapes[static_cast<unsigned char>(text[i])];
        if (esc.empty()) {
            continue;
        }
        out.append(text.data() + run, i - run);
        if (esc[0] != '\x1F') {
            out += esc;
        }
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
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

void PacketWriter::append_value(const Field& field, const db::Statement& statement,
                                unsigned index) {
    switch (field.type) {
        case db::ColumnType::Text:
            append_escaped(body_, *statement.get_text(index));
            break;
        case db::ColumnType::SmallInt:
        case db::ColumnType::Integer:
        case db::ColumnType::BigInt:
            body_ += text::format_int(*statement.get_int64(index));
            break;
        case db::ColumnType::Float:
        case db::ColumnType::Double:
            body_ += text::format_r8(*statement.get_double(index));
            break;
        case db::ColumnType::Numeric: {
            const text::Decimal value = *statement.get_decimal(index);
            body_ += value.scale() == field.scale ? value.to_string()
                                                  : value.rescaled(field.scale).to_string();
            break;
        }
        case db::ColumnType::Date:
            body_ += text::format_packet_date(*statement.get_date(index));
            break;
        case db::ColumnType::Time:
            body_ += text::format_packet_time(*statement.get_time(index));
            break;
        case db::ColumnType::Timestamp:
            body_ += text::format_packet_datetime(*statement.get_datetime(index));
            break;
        case db::ColumnType::TextBlob:
        case db::ColumnType::Blob:
            body_ += text::base64_encode(*statement.get_blob_bytes(index));
            break;
        case db::ColumnType::Boolean:
            body_ += *statement.get_bool(index) ? "TRUE" : "FALSE";
            break;
    }
}

void PacketWriter::add_row(const db::Statement& statement) {
    body_ += "<ROW";
    for (unsigned i = 0; i < fields_.size(); ++i) {
        if (statement.is_null(i)) {
            continue;
        }
        body_ += fields_[i].prefix;
        append_value(fields_[i], statement, i);
        body_ += '"';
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
