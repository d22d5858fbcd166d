/*
 * Prepares, binds, runs and reads SQL statements through Firebird's message buffers, and keeps
 * idle prepared ones for reuse. The constructor rewrites the parameters, prepares the text and
 * describes both messages. Setters just fill values, which build_input encodes into in_buffer when
 * the statement runs; getters decode columns from out_buffer, which run() or fetch() fills.
 * Statement::kept takes an idle statement from the attachment's KeptStatements, and the Release
 * deleter puts it back when its owner lets go. A metadata stamp, compared once per transaction,
 * decides when the kept ones are stale.
 */
#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

#include "platform/db/fb.h"
#include "platform/db/params.h"
#include "platform/text/ascii.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace velmor::db {

namespace {

using Firebird::IStatus;

// Firebird's fixed ids for its built-in character sets; text blobs are BLOB SUB_TYPE 1.
constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUnicodeFss = 3;
constexpr unsigned kCharsetUtf8 = 4;
constexpr int kTextBlob = 1;

enum class ValueKind { Null, Text, Int64, Double, Decimal, Date, Time, DateTime, Bool };

// One bound value. kind tells which members count: text for Text, number for Int64, Bool and
// Decimal (with scale), real for Double, when for the three date and time kinds. Setters leave the
// other members as they were, so read a member only after checking kind.
struct ParamValue {
    ValueKind kind = ValueKind::Null;
    std::string text;  // database bytes
    std::int64_t number = 0;
    int scale = 0;
    double real = 0;
    text::DateTime when;
};

// What one input field of the message looks like; a change rebuilds the input metadata.
struct InField {
    unsigned type = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charset = 0;
    int subtype = 0;
    unsigned offset = 0;
    unsigned null_offset = 0;
    // Leaves out the two offsets: a field fresh from wanted() has them at 0, so comparing them
    // would report a change on nearly every run and rebuild the message for nothing.
    friend bool operator==(const InField& a, const InField& b) {
        return a.type == b.type && a.scale == b.scale && a.length == b.length &&
               a.charset == b.charset && a.subtype == b.subtype;
    }
};

// One output column as described at prepare time. The getters work from this copy and the buffer,
// without asking the metadata interface again for each value.
struct OutField {
    unsigned type = 0;
    int scale = 0;  // as the engine gives it (negative)
    unsigned length = 0;
    unsigned charset = 0;
    unsigned offset = 0;
    unsigned null_offset = 0;
};

// Copies through memcpy because the message is a plain byte buffer; a cast pointer would break the
// aliasing rules and could be misaligned.
template <class T>
T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void store(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// n must lie between 0 and 18: 10^18 still fits in 64 bits, 10^19 does not. For 0 the loop does
// not run and the result is 1.
std::int64_t pow10(int n) {
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Shifts from days since 1970 to days since 1858-11-17: 2000-01-01 is day 10957 in the first count
// and 10957 + 40587 = 51544 in the second.
ISC_DATE encode_date(const text::Date& d) {
    return static_cast<ISC_DATE>(text::days_from_civil(d) + fb::kIscDateEpoch);
}

// The engine counts ten-thousandths of a second since midnight: 01:02:03.004 is 3723 seconds and 4
// ms, so 37230000 + 40 = 37230040.
ISC_TIME encode_time(const text::Time& t) {
    return static_cast<ISC_TIME>(((t.hour * 60 + t.minute) * 60 + t.second) * 10000 +
                                 t.millisecond * 10);
}

text::Date decode_date(ISC_DATE d) {
    return text::civil_from_days(d - fb::kIscDateEpoch);
}

// Reverses encode_time: 37230040 gives 3723 seconds, hence 1 h, 62 % 60 = 2 min, 3 s, and 40 / 10
// = 4 ms. Digits below a millisecond are dropped.
text::Time decode_time(ISC_TIME t) {
    const auto units = static_cast<int>(t);
    const int seconds = units / 10000;
    return text::Time{seconds / 3600, seconds / 60 % 60, seconds % 60, units % 10000 / 10};
}

// The engine stores NUMERIC and DECIMAL as scaled integers, so a negative scale is what tells them
// from plain integer columns. Types without a case of their own are reported as Blob.
ColumnType column_type(unsigned type, int scale, int subtype) {
    switch (type) {
        case SQL_TEXT:
        case SQL_VARYING:
        case SQL_NULL:
            return ColumnType::Text;
        case SQL_SHORT:
            return scale < 0 ? ColumnType::Numeric : ColumnType::SmallInt;
        case SQL_LONG:
            return scale < 0 ? ColumnType::Numeric : ColumnType::Integer;
        case SQL_INT64:
            return scale < 0 ? ColumnType::Numeric : ColumnType::BigInt;
        case SQL_FLOAT:
            return ColumnType::Float;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return ColumnType::Double;
        case SQL_TYPE_DATE:
            return ColumnType::Date;
        case SQL_TYPE_TIME:
            return ColumnType::Time;
        case SQL_TIMESTAMP:
            return ColumnType::Timestamp;
        case SQL_BLOB:
            return subtype == kTextBlob ? ColumnType::TextBlob : ColumnType::Blob;
        case SQL_BOOLEAN:
            return ColumnType::Boolean;
        default:
            return ColumnType::Blob;
    }
}

unsigned bytes_per_char(unsigned charset) {
    // The low byte is the character set; the byte above it holds the collation, which does not
    // change the width.
    switch (charset & 0xFF) {
        case kCharsetUtf8:
            return 4;
        case kCharsetUnicodeFss:
            return 3;
        default:
            return 1;
    }
}

bool is_text_type(unsigned type) {
    return type == SQL_TEXT || type == SQL_VARYING;
}

// The failures of the checks every getter makes, kept out of line so that the checks stay small
// enough to be inlined into the getters.
[[noreturn, gnu::cold, gnu::noinline]] void column_out_of_range(unsigned column) {
    throw Error("Column index " + std::to_string(column) + " out of range");
}

[[noreturn, gnu::cold, gnu::noinline]] void no_current_row() {
    throw Error("No current row");
}

[[noreturn, gnu::cold, gnu::noinline]] void statement_moved_from() {
    throw Error("Statement object was moved from");
}

// A time of exactly midnight is left out, so a timestamp that carries just a date reads like a
// DATE column.
std::string format_datetime_text(const text::DateTime& dt) {
    if (dt.time == text::Time{})
        return text::format_ddmmyyyy(dt.date);
    return text::format_ddmmyyyy(dt.date) + " " + text::format_hhmmss(dt.time);
}

}  // namespace

// State of one prepared statement. It owns handle, cursor and the three metadata objects; att,
// home and current are borrowed pointers that it never frees. in_fields and in_buffer belong to
// in_meta and are replaced with it, while the outputs stay fixed after prepare.
struct Statement::Impl {
    Attachment::Impl* att = nullptr;
    Transaction::Impl* home = nullptr;     // transaction given at prepare
    Transaction::Impl* current = nullptr;  // transaction of the last run (for blobs)
    Firebird::IStatement* handle = nullptr;
    Firebird::IResultSet* cursor = nullptr;
    bool has_cursor = false;
    fb::Status status;

    // Inputs.
    Firebird::IMessageMetadata* in_described = nullptr;
    Firebird::IMessageMetadata* in_meta = nullptr;  // built for the current value types
    std::vector<InField> in_fields;
    std::vector<ParamValue> values;
    std::vector<std::string> names;
    std::vector<unsigned char> in_buffer;

    // Outputs.
    Firebird::IMessageMetadata* out_meta = nullptr;
    std::vector<OutField> out_fields;
    std::vector<Column> columns;
    std::vector<unsigned char> out_buffer;
    // True while out_buffer holds a row. field() refuses to read otherwise, since the buffer keeps
    // the bytes of an earlier row.
    bool row_valid = false;
    std::uint64_t affected = 0;
    // Set after look_up_precision has gone through the columns, so the catalogue is asked once per
    // prepared statement.
    bool precision_known = false;

    // A kept statement: its text as asked and the metadata generation it was prepared on.
    bool kept = false;
    std::string kept_sql;
    std::uint64_t generation = 0;

    // The cursor goes before the statement it was opened from. The metadata objects are
    // reference-counted and need just a release.
    ~Impl() {
        close_cursor();
        fb::end_or_release(handle, [](auto& h, auto* s) { h.free(s); });
        if (in_meta != nullptr)
            in_meta->release();
        if (in_described != nullptr)
            in_described->release();
        if (out_meta != nullptr)
            out_meta->release();
    }

    // Clears row_valid even without a cursor, because a statement with RETURNING leaves a readable
    // row and no cursor. A failed close is swallowed, which lets the destructor call this.
    void close_cursor() noexcept {
        row_valid = false;
        fb::end_or_release(cursor, [](auto& c, auto* s) { c.close(s); });
    }

    // Text crosses this border as UTF-8 on our side; an attachment that is not UTF-8 is taken to
    // hold Windows-1252.
    std::string to_db(std::string_view utf8) const {
        return att->utf8 ? std::string(utf8) : text::utf8_to_cp1252(utf8);
    }
    // OCTETS columns are binary and pass unchanged. Column and table names come in with charset 0,
    // so they are converted like ordinary text.
    std::string from_db(std::string_view bytes, unsigned charset) const {
        if (att->utf8 || (charset & 0xFF) == kCharsetOctets)
            return std::string(bytes);
        return text::cp1252_to_utf8(bytes);
    }

    void describe_inputs();
    void describe_outputs();
    InField wanted(unsigned i, const ParamValue& v) const;
    void build_input(Firebird::ITransaction* tra);
    ISC_QUAD write_blob(Firebird::ITransaction* tra, const std::string& bytes);
    std::string read_blob(unsigned column) const;
    void look_up_precision();

    ParamValue& param(unsigned index) {
        if (index >= values.size()) {
            throw Error("Parameter index " + std::to_string(index) + " out of range");
        }
        return values[index];
    }
    // Gate for the getters: tests the index first, then that a row is there, so a wrong index is
    // reported even before the first fetch.
    const OutField& field(unsigned column) const {
        if (column >= out_fields.size()) [[unlikely]]
            column_out_of_range(column);
        if (!row_valid) [[unlikely]]
            no_current_row();
        return out_fields[column];
    }
    const unsigned char* data(const OutField& f) const { return out_buffer.data() + f.offset; }
    // The null indicator is a separate short in the message; the engine writes -1 for null and 0
    // for a value.
    bool null_at(const OutField& f) const {
        return load<short>(out_buffer.data() + f.null_offset) != 0;
    }
    [[noreturn]] void cannot_convert(unsigned column, std::string_view to) const {
        throw Error("Cannot convert column " + columns[column].alias + " to " + std::string(to));
    }
    // The stored text bytes of a CHAR/VARCHAR column.
    std::string_view text_bytes(const OutField& f) const {
        const unsigned char* p = data(f);
        // VARCHAR is stored as a two-byte length followed by the text. CHAR has no length and
        // comes back at full width: "ab" in a single-byte CHAR(5) yields five bytes with the
        // padding blanks.
        if (f.type == SQL_VARYING) {
            const auto n = load<std::uint16_t>(p);
            return {reinterpret_cast<const char*>(p + 2), n};
        }
        return {reinterpret_cast<const char*>(p), f.length};
    }
    // Reads at the stored width so that the sign survives: a SMALLINT of -1 loaded as 64 bits
    // would take in bytes of its neighbours. The default branch is meant for SQL_INT64.
    std::int64_t integer_units(const OutField& f) const {
        switch (f.type) {
            case SQL_SHORT:
                return load<std::int16_t>(data(f));
            case SQL_LONG:
                return load<std::int32_t>(data(f));
            default:
                return load<std::int64_t>(data(f));
        }
    }
    // SMALLINT/INTEGER/BIGINT, NUMERIC and DECIMAL at the column's scale.
    text::Decimal scaled_units(const OutField& f) const {
        // Units 12345 with an engine scale of -2 give 12345 at scale 2, that is 123.45.
        return text::Decimal::from_units(integer_units(f), f.scale < 0 ? -f.scale : 0);
    }
    double real_value(const OutField& f) const {
        return f.type == SQL_FLOAT ? load<float>(data(f)) : load<double>(data(f));
    }
    text::DateTime timestamp_value(const OutField& f) const {
        const auto ts = load<ISC_TIMESTAMP>(data(f));
        return {decode_date(ts.timestamp_date), decode_time(ts.timestamp_time)};
    }
    // A CHAR/VARCHAR column read with parse; a text it rejects cannot be converted.
    template <class Parse>
    auto parsed_text(unsigned column, const OutField& f, Parse parse, std::string_view to) const {
        // The parser gets the stored bytes without conversion to UTF-8.
        auto v = parse(text_bytes(f));
        if (!v)
            cannot_convert(column, to);
        return *v;
    }
};

// Runs after the constructor has set names. All values start as null, so a parameter that nobody
// sets is sent as NULL.
void Statement::Impl::describe_inputs() {
    in_described = handle->getInputMetadata(&status);
    status.check();
    const unsigned count = in_described->getCount(&status);
    status.check();
    values.assign(count, ParamValue{});
    // The counts differ when to_positional passed the text through: an EXECUTE BLOCK with one ?
    // has no names but one input. The blanks keep names as long as values, and such parameters are
    // set by index.
    if (names.size() != count)
        names.assign(count, std::string());
}

// Fills two parallel vectors: out_fields for decoding the buffer and columns for callers. Both
// have one entry per output and are empty for a statement that returns nothing.
void Statement::Impl::describe_outputs() {
    out_meta = handle->getOutputMetadata(&status);
    status.check();
    const unsigned count = out_meta->getCount(&status);
    status.check();
    out_fields.resize(count);
    columns.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        OutField& f = out_fields[i];
        f.type = out_meta->getType(&status, i);
        f.scale = out_meta->getScale(&status, i);
        f.length = out_meta->getLength(&status, i);
        f.charset = out_meta->getCharSet(&status, i);
        f.offset = out_meta->getOffset(&status, i);
        f.null_offset = out_meta->getNullOffset(&status, i);
        const int subtype = out_meta->getSubType(&status, i);
        Column& c = columns[i];
        c.name = from_db(out_meta->getField(&status, i), 0);
        c.alias = from_db(out_meta->getAlias(&status, i), 0);
        c.relation = from_db(out_meta->getRelation(&status, i), 0);
        c.nullable = out_meta->isNullable(&status, i);
        status.check();
        c.type = column_type(f.type, f.scale, subtype);
        c.scale = f.scale < 0 ? -f.scale : 0;
        if (c.type == ColumnType::Numeric) {
            // The most digits the storage type is declared for, as the message says no more.
            // look_up_precision later puts in the declared number for table columns.
            c.precision = f.type == SQL_SHORT ? 4 : f.type == SQL_LONG ? 9 : 18;
        }
        // The engine gives bytes, callers get characters: a UTF-8 VARCHAR(20) has length 80, and
        // 80 / 4 = 20.
        c.length = is_text_type(f.type) ? f.length / bytes_per_char(f.charset) : f.length;
    }
    const unsigned size = out_meta->getMessageLength(&status);
    status.check();
    out_buffer.assign(size, 0);
}

// Decides how value i travels. It starts from what the engine described and replaces the type by
// the one natural to the value, leaving the conversion to the column's type to the engine. A null
// keeps the described type, so setting a parameter to null and back may change the layout.
InField Statement::Impl::wanted(unsigned i, const ParamValue& v) const {
    InField f;
    fb::Status s;
    f.type = in_described->getType(s.get(), i);
    f.scale = in_described->getScale(s.get(), i);
    f.length = in_described->getLength(s.get(), i);
    f.charset = in_described->getCharSet(s.get(), i);
    f.subtype = in_described->getSubType(s.get(), i);
    s.check();
    // Also resets the subtype, which in the description may mark a NUMERIC or DECIMAL that the new
    // type no longer is.
    const auto fixed = [&f](unsigned type, unsigned length, int scale = 0) {
        f.type = type;
        f.length = length;
        f.scale = scale;
        f.subtype = 0;
    };
    switch (v.kind) {
        case ValueKind::Null:
            break;
        case ValueKind::Text:
            if (f.type == SQL_BLOB)
                break;  // written as a blob at run time
            // A string for, say, a DATE parameter: the described charset means nothing there, so
            // the text is labelled with that of the attachment.
            if (!is_text_type(f.type))
                f.charset = att->utf8 ? kCharsetUtf8 : 0;
            f.type = SQL_VARYING;
            f.scale = 0;
            f.subtype = 0;
            // Capacity grows in steps so that varying lengths do not rebuild the message.
            f.length = std::max<unsigned>(f.length, 32);
            // Doubles from the described length, or from 32 when that is less: 100 bytes for a
            // 10-byte column give 32, 64, 128. A next value of 120 bytes then fits the same
            // layout.
            while (f.length < v.text.size())
                f.length *= 2;
            // The longest VARCHAR the engine takes. A longer text keeps this capacity and is
            // refused in build_input.
            f.length = std::min<unsigned>(f.length, 32765);
            break;
        case ValueKind::Int64:
            fixed(SQL_INT64, 8);
            break;
        case ValueKind::Decimal:
            // The sign flips because the engine counts scale as a power of ten: 12.34 is 1234 with
            // scale 2 here and -2 in the message.
            fixed(SQL_INT64, 8, -v.scale);
            break;
        case ValueKind::Double:
            fixed(SQL_DOUBLE, 8);
            break;
        case ValueKind::Date:
            fixed(SQL_TYPE_DATE, 4);
            break;
        case ValueKind::Time:
            fixed(SQL_TYPE_TIME, 4);
            break;
        case ValueKind::DateTime:
            fixed(SQL_TIMESTAMP, 8);
            break;
        case ValueKind::Bool:
            fixed(SQL_BOOLEAN, 1);
            break;
    }
    return f;
}

// Creates a blob in tra and returns its id, which goes into the message in place of the text. The
// bytes go in pieces of at most 32768: 70000 bytes make 32768 + 32768 + 4464. An empty string
// skips the loop and yields an empty blob, not a null.
ISC_QUAD Statement::Impl::write_blob(Firebird::ITransaction* tra, const std::string& bytes) {
    ISC_QUAD id{};
    Firebird::IBlob* blob = att->handle->createBlob(&status, tra, &id, 0, nullptr);
    status.check();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 32768));
        blob->putSegment(&status, n, bytes.data() + done);
        if (status.failed()) {
            // Captured before cancel, which reuses the same status and would wipe out the reason
            // for the failure.
            const Error e = fb::make_error(status.get());
            blob->cancel(&status);
            // A successful cancel or close also gives up the interface, so release is due only
            // after a failed one.
            if (status.failed())
                blob->release();
            throw e;
        }
        done += n;
    }
    blob->close(&status);
    if (status.failed()) {
        const Error e = fb::make_error(status.get());
        blob->release();
        throw e;
    }
    return id;
}

// Opens the blob in the transaction of the last run, since the id in the row was obtained there.
// The whole blob is read into memory.
std::string Statement::Impl::read_blob(unsigned column) const {
    const OutField& f = field(column);
    if (current == nullptr || current->handle == nullptr) {
        throw Error("Transaction is not active");
    }
    auto id = load<ISC_QUAD>(data(f));
    fb::Status s;
    Firebird::IBlob* blob = att->handle->openBlob(s.get(), current->handle, &id, 0, nullptr);
    s.check();
    std::string bytes;
    char chunk[32768];
    for (;;) {
        unsigned got = 0;
        const int r = blob->getSegment(s.get(), sizeof chunk, chunk, &got);
        // RESULT_SEGMENT means that the segment is longer than the chunk; the next call delivers
        // the rest, so both results just append.
        if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT) {
            bytes.append(chunk, got);
            continue;
        }
        if (r == IStatus::RESULT_NO_DATA)
            break;
        const Error e = fb::make_error(s.get());
        blob->release();
        throw e;
    }
    // All bytes are in hand at this point, so a failed close does not spoil the result.
    fb::end_or_release(blob, [](auto& b, auto* st) { b.close(st); });
    return bytes;
}

// Brings in_meta and in_buffer in line with the current values, then encodes them. The layout is
// rebuilt only when the type, scale, length, charset or subtype of some field has changed, so
// repeated runs with like values reuse it. tra is needed for blob parameters, which are written
// here before the statement runs.
void Statement::Impl::build_input(Firebird::ITransaction* tra) {
    const auto count = static_cast<unsigned>(values.size());
    // Without parameters in_meta stays null, and that null is what the engine receives.
    if (count == 0)
        return;
    bool same = in_meta != nullptr;
    std::vector<InField> fields(count);
    for (unsigned i = 0; i < count; ++i) {
        fields[i] = wanted(i, values[i]);
        if (same && !(fields[i] == in_fields[i]))
            same = false;
    }
    if (!same) {
        Firebird::IMetadataBuilder* builder = in_described->getBuilder(&status);
        status.check();
        for (unsigned i = 0; i < count && !status.failed(); ++i) {
            const InField& f = fields[i];
            builder->setType(&status, i, f.type);
            builder->setSubType(&status, i, f.subtype);
            builder->setLength(&status, i, f.length);
            builder->setScale(&status, i, f.scale);
            builder->setCharSet(&status, i, f.charset);
        }
        Firebird::IMessageMetadata* meta = nullptr;
        if (!status.failed())
            meta = builder->getMetadata(&status);
        // Released before the check, so that an exception does not leak the builder.
        builder->release();
        status.check();
        // The old metadata is kept until the new one exists; a failed build leaves the previous
        // layout in place.
        if (in_meta != nullptr)
            in_meta->release();
        in_meta = meta;
        for (unsigned i = 0; i < count; ++i) {
            // The engine chooses the offsets, with its own alignment, so they are asked for and
            // not computed.
            fields[i].offset = in_meta->getOffset(&status, i);
            fields[i].null_offset = in_meta->getNullOffset(&status, i);
        }
        const unsigned size = in_meta->getMessageLength(&status);
        status.check();
        in_buffer.assign(size, 0);
        in_fields = std::move(fields);
    }
    for (unsigned i = 0; i < count; ++i) {
        const ParamValue& v = values[i];
        const InField& f = in_fields[i];
        unsigned char* p = in_buffer.data() + f.offset;
        // Written on each run, because the buffer still holds the indicator of the previous one.
        store<short>(in_buffer.data() + f.null_offset, v.kind == ValueKind::Null ? -1 : 0);
        switch (v.kind) {
            case ValueKind::Null:
                break;
            case ValueKind::Text:
                if (f.type == SQL_BLOB) {
                    // A new blob for each run: a blob id from an earlier run belongs to that run's
                    // transaction.
                    store(p, write_blob(tra, v.text));
                } else {
                    // Reached by texts over the 32765-byte cap in wanted(). The cap also makes the
                    // size fit the two-byte length written below.
                    if (v.text.size() > f.length) {
                        throw Error("Text parameter too long (" + std::to_string(v.text.size()) +
                                    " bytes)");
                    }
                    store(p, static_cast<std::uint16_t>(v.text.size()));
                    std::memcpy(p + 2, v.text.data(), v.text.size());
                }
                break;
            case ValueKind::Int64:
            case ValueKind::Decimal:
                // For a Decimal the units alone are stored; the scale already sits in the
                // metadata.
                store(p, v.number);
                break;
            case ValueKind::Double:
                store(p, v.real);
                break;
            case ValueKind::Date:
                store(p, encode_date(v.when.date));
                break;
            case ValueKind::Time:
                store(p, encode_time(v.when.time));
                break;
            case ValueKind::DateTime:
                store(p, ISC_TIMESTAMP{encode_date(v.when.date), encode_time(v.when.time)});
                break;
            case ValueKind::Bool:
                store(p, static_cast<unsigned char>(v.number != 0 ? 1 : 0));
                break;
        }
    }
}

Statement::Statement(Transaction& transaction, std::string_view sql)
    : Statement(transaction.impl(), sql) {}

// Prepares in the given transaction, which must be active. The transaction and the attachment
// behind it are kept by pointer.
Statement::Statement(Transaction::Impl& transaction, std::string_view sql) : impl_(new Impl) {
    Impl& d = *impl_;
    d.home = &transaction;
    d.current = d.home;
    d.att = d.home->att;
    Firebird::ITransaction* tra = d.home->active();
    PositionalSql positional = to_positional(sql);
    // Set before describe_inputs, which compares the number of names with the engine's count.
    d.names = std::move(positional.names);
    // Converted before the length is taken, as prepare wants the size in bytes of the attachment's
    // encoding.
    const std::string text = d.to_db(positional.sql);
    d.handle =
        d.att->handle->prepare(&d.status, tra, static_cast<unsigned>(text.size()), text.c_str(),
                               d.att->dialect, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    d.status.check();
    ++d.att->prepared;
    // Decides in run() between opening a cursor and a plain execute.
    d.has_cursor = (d.handle->getFlags(&d.status) & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
    d.status.check();
    d.describe_inputs();
    d.describe_outputs();
}

// Wraps a statement that is already prepared, as taken from the idle ones; nothing is sent to the
// engine.
Statement::Statement(std::unique_ptr<Impl, Release> impl) : impl_(std::move(impl)) {}

// The kept statements of one attachment: the idle ones by their text, and the metadata they
// were prepared on.
struct KeptStatements {
    // The transparent hash, with equal_to<>, lets find() take a string_view, so a lookup does not
    // build a std::string.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    // A limit on idle statements over all texts together. Past it, a returned statement is freed.
    static constexpr std::size_t kMaxIdle = 256;
    // The last change of the catalogue rows of tables (with views, their triggers and
    // domains), procedures, functions, packages and triggers, and their counts (a drop): one
    // pass over each catalogue table.
    static constexpr std::string_view kStampSql =
        "SELECT R.V, R.N, P.V, P.N, F.V, F.N, K.V, K.N, T.V, T.N FROM "
        "(SELECT MAX(RDB$RECORD_VERSION) AS V, COUNT(*) AS N FROM RDB$RELATIONS) R CROSS JOIN "
        "(SELECT MAX(RDB$RECORD_VERSION) AS V, COUNT(*) AS N FROM RDB$PROCEDURES) P CROSS JOIN "
        "(SELECT MAX(RDB$RECORD_VERSION) AS V, COUNT(*) AS N FROM RDB$FUNCTIONS) F CROSS JOIN "
        "(SELECT MAX(RDB$RECORD_VERSION) AS V, COUNT(*) AS N FROM RDB$PACKAGES) K CROSS JOIN "
        "(SELECT MAX(RDB$RECORD_VERSION) AS V, COUNT(*) AS N FROM RDB$TRIGGERS) T";
    using Stamp = std::vector<std::optional<std::int64_t>>;

    // One text can have several idle statements, left over from times when it was in use more than
    // once. The plain unique_ptr deletes them outright; with Release as deleter they would try to
    // come back here.
    std::unordered_map<std::string, std::vector<std::unique_ptr<Statement::Impl>>, TextHash,
                       std::equal_to<>>
        idle;
    // The sum of the vector sizes in idle. Change both together: vectors emptied by use stay in
    // the map, so its size says nothing.
    std::size_t idle_count = 0;
    // Goes up when the metadata changes. A statement on loan carries the number it was prepared
    // under and is recognised as stale when it returns.
    std::uint64_t generation = 1;
    std::uint64_t checked = 0;  // serial of the transaction that compared the metadata last
    std::string stamp_sql{kStampSql};
    std::vector<std::int64_t> stamp_parameters;
    // Made with the ordinary constructor, so it is not a kept statement itself and going through
    // Statement::kept cannot call check() again from within.
    std::optional<Statement> stamp_query;
    std::optional<Stamp> stamp;

    // Replaces the query that yields the stamp; an empty sql restores the built-in one. The old
    // stamp is dropped because results of two queries do not compare, and checked = 0 makes the
    // next check() run again even in the same transaction.
    void use_stamp(std::string sql, std::vector<std::int64_t> parameters) {
        stamp_sql = sql.empty() ? std::string(kStampSql) : std::move(sql);
        stamp_parameters = std::move(parameters);
        stamp_query.reset();
        stamp.reset();
        checked = 0;
    }

    // Compares the metadata once per transaction; a change lets every kept statement go.
    bool check(Transaction& transaction, std::uint64_t serial) {
        // A second call in the same transaction answers false even if the first one answered true.
        if (checked == serial)
            return false;
        if (!stamp_query)
            stamp_query.emplace(transaction, stamp_sql);
        for (unsigned i = 0; i < stamp_parameters.size(); ++i)
            stamp_query->set(i, stamp_parameters[i]);
        // Executing a SELECT leaves its first row readable, and the columns are taken from that.
        // The query must therefore return a row whose columns convert to integers; a MAX over an
        // empty table is null and stays an empty optional.
        stamp_query->execute(transaction);
        Stamp now(stamp_query->columns().size());
        for (unsigned i = 0; i < now.size(); ++i)
            now[i] = stamp_query->get_int64(i);
        // Leaves no cursor open on the caller's transaction.
        stamp_query->close();
        // The first comparison has no earlier stamp and reports no change. Later a changed row
        // raises a maximum, and a drop shows in the count even if the maximum stays: 40 rows
        // become 39.
        const bool changed = stamp && *stamp != now;
        if (changed) {
            // Frees the idle ones now; those in use are caught by their generation in Release.
            idle.clear();
            idle_count = 0;
            ++generation;
        }
        // Stored after all reads have succeeded, so a failed check is repeated at the next call.
        stamp = std::move(now);
        checked = serial;
        return changed;
    }
};

namespace {

// Throws when the transaction is not active, and creates the store on first use.
KeptStatements& kept_of(Transaction::Impl& t) {
    t.active();
    Attachment::Impl& att = *t.att;
    if (!att.kept)
        att.kept.reset(new KeptStatements);
    return *att.kept;
}

}  // namespace

bool Attachment::metadata_changed(Transaction& transaction) {
    Transaction::Impl& t = transaction.impl();
    // The stamp and the idle statements belong to one attachment, and comparing them through
    // another would mix two databases.
    if (t.att != impl_.get())
        throw Error("Transaction belongs to another attachment");
    return kept_of(t).check(transaction, t.serial);
}

void Attachment::set_metadata_stamp(std::string sql, std::vector<std::int64_t> parameters) {
    if (!is_attached())
        throw Error("Database is not attached");
    if (!impl_->kept)
        impl_->kept.reset(new KeptStatements);
    impl_->kept->use_stamp(std::move(sql), std::move(parameters));
}

// Defined here because the deletion needs the complete type, which the header just declares.
void FreeKeptStatements::operator()(KeptStatements* kept) const noexcept {
    delete kept;
}

// Looks for an idle statement with exactly this text, after check() has thrown out stale ones. A
// hit skips the prepare; a miss prepares one and marks it so that Release will keep it. Texts that
// differ in a blank or in case are different entries.
Statement Statement::kept(Transaction& transaction, std::string_view sql) {
    Transaction::Impl& t = transaction.impl();
    KeptStatements& kept = kept_of(t);
    kept.check(transaction, t.serial);
    if (const auto it = kept.idle.find(sql); it != kept.idle.end() && !it->second.empty()) {
        // Changes the owner from the plain unique_ptr in the vector to one with the Release
        // deleter; the null left behind is popped at once.
        std::unique_ptr<Impl, Release> impl(it->second.back().release());
        it->second.pop_back();
        --kept.idle_count;
        // The statement was prepared under another transaction, perhaps one long gone, so both
        // pointers move to the caller's.
        impl->home = &t;
        impl->current = &t;
        return Statement(std::move(impl));
    }
    Statement s(t, sql);
    s.impl_->kept = true;
    s.impl_->kept_sql = std::string(sql);
    // Read after check(), so it is the generation in force at the prepare.
    s.impl_->generation = kept.generation;
    return s;
}

// Deleter of Statement: returns a kept statement to the store, or deletes it when it is not a kept
// one, the attachment is detached, its generation is old or the store is full. For a kept
// statement it reads the attachment, which must therefore still exist.
void Statement::Release::operator()(Impl* d) const noexcept {
    KeptStatements* kept = d->kept && d->att->handle != nullptr ? d->att->kept.get() : nullptr;
    if (kept == nullptr || d->generation != kept->generation ||
        kept->idle_count >= KeptStatements::kMaxIdle) {
        delete d;
        return;
    }
    // Resets what the last user left: an open cursor, parameter values that would otherwise be
    // sent again, and pointers to a transaction that may soon be gone. in_meta and in_buffer stay,
    // so a next run with the same types skips the rebuild.
    d->close_cursor();
    for (ParamValue& v : d->values)
        v = ParamValue{};
    d->affected = 0;
    d->home = nullptr;
    d->current = nullptr;
    try {
        auto& idle = kept->idle[d->kept_sql];
        // With the room reserved, emplace_back cannot throw, so the handler deletes d only while
        // nothing else owns it.
        idle.reserve(idle.size() + 1);
        idle.emplace_back(d);
        ++kept->idle_count;
    } catch (...) {
        delete d;
    }
}

Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;
Statement::~Statement() = default;

// A moved-from Statement has no Impl; access through here turns its use into an Error and not a
// null dereference.
Statement::Impl& Statement::impl() const {
    if (!impl_) [[unlikely]]
        statement_moved_from();
    return *impl_;
}

unsigned Statement::param_count() const {
    return static_cast<unsigned>(impl().values.size());
}

// Gives all positions of a name, because each :NAME in the text became a parameter of its own: "A
// = :X OR B = :Y OR C = :X" gives 0 and 2 for x. ASCII case does not matter, and an unknown name
// throws, so the result is never empty.
std::vector<unsigned> Statement::param_indexes(std::string_view name) const {
    const std::vector<std::string>& names = impl().names;
    std::vector<unsigned> found;
    for (unsigned i = 0; i < names.size(); ++i) {
        if (text::ascii_iequal(names[i], name))
            found.push_back(i);
    }
    if (found.empty())
        throw Error("Parameter not found: " + std::string(name));
    return found;
}

Statement& Statement::set_null(unsigned index) {
    impl().param(index) = ParamValue{};
    return *this;
}

Statement& Statement::set_null(std::string_view name) {
    for (const unsigned i : param_indexes(name))
        set_null(i);
    return *this;
}

Statement& Statement::set(unsigned index, std::string_view value) {
    ParamValue& v = impl().param(index);
    v.kind = ValueKind::Text;
    // Converted and copied now, so the caller's text need not live until the run, and the length
    // tests count database bytes.
    v.text = impl().to_db(value);
    return *this;
}

Statement& Statement::set(unsigned index, std::int32_t value) {
    // Widened so that 32-bit and 64-bit values share one message layout.
    return set(index, static_cast<std::int64_t>(value));
}

Statement& Statement::set(unsigned index, std::int64_t value) {
    ParamValue& v = impl().param(index);
    v.kind = ValueKind::Int64;
    v.number = value;
    return *this;
}

Statement& Statement::set(unsigned index, double value) {
    ParamValue& v = impl().param(index);
    v.kind = ValueKind::Double;
    v.real = value;
    return *this;
}

Statement& Statement::set(unsigned index, const text::Decimal& value) {
    ParamValue& v = impl().param(index);
    v.kind = ValueKind::Decimal;
    // The value travels as an integer and a scale, so 12.50 with units 1250 and scale 2 is bound
    // without passing through a double.
    v.number = value.units();
    v.scale = value.scale();
    return *this;
}

Statement& Statement::set(unsigned index, const text::Date& value) {
    ParamValue& v = impl().param(index);
    v.kind = ValueKind::Date;
    v.when = text::DateTime{value, {}};
    return *this;
}

Statement& Statement::set(unsigned index, const text::Time& value) {
    ParamValue& v = impl().param(index);
    v.kind = ValueKind::Time;
    v.when = text::DateTime{{}, value};
    return *this;
}

Statement& Statement::set(unsigned index, const text::DateTime& value) {
    ParamValue& v = impl().param(index);
    v.kind = ValueKind::DateTime;
    v.when = value;
    return *this;
}

Statement& Statement::set_bool(unsigned index, bool value) {
    ParamValue& v = impl().param(index);
    v.kind = ValueKind::Bool;
    v.number = value ? 1 : 0;
    return *this;
}

// Sets the values to null; the number of parameters stays as prepared.
void Statement::clear_params() {
    for (ParamValue& v : impl().values)
        v = ParamValue{};
}

namespace {

void run(Statement::Impl& d, Transaction::Impl& t);
void open_cursor(Statement::Impl& d, Transaction::Impl& t);

}  // namespace

void Statement::execute() {
    // home is the transaction given at prepare, or for a reused kept statement the one passed to
    // kept().
    run(impl(), *impl().home);
}
void Statement::execute(Transaction& transaction) {
    run(impl(), transaction.impl());
}
void Statement::open() {
    open_cursor(impl(), *impl().home);
}
void Statement::open(Transaction& transaction) {
    open_cursor(impl(), transaction.impl());
}

namespace {

void check_same_attachment(const Statement::Impl& d, const Transaction::Impl& t) {
    if (t.att != d.att)
        throw Error("Transaction belongs to another attachment");
}

// Starts a cursor without fetching. The transaction is tested before the old cursor is closed, so
// a refused call leaves the previous result readable. No row is readable until fetch() delivers
// one.
void open_cursor(Statement::Impl& d, Transaction::Impl& t) {
    check_same_attachment(d, t);
    Firebird::ITransaction* tra = t.active();
    d.close_cursor();
    d.build_input(tra);
    // Recorded for read_blob, which has to open blobs in the transaction that the rows come from.
    d.current = &t;
    d.cursor = d.handle->openCursor(&d.status, tra, d.in_meta, d.in_buffer.data(), d.out_meta, 0);
    d.status.check();
}

void run(Statement::Impl& d, Transaction::Impl& t) {
    if (d.has_cursor) {
        // A SELECT run as a command leaves its first row readable.
        open_cursor(d, t);
        // That row counts as fetched: a following fetch() gives the second. With an empty result
        // row_valid stays false and the getters throw.
        d.row_valid = d.cursor->fetchNext(&d.status, d.out_buffer.data()) == IStatus::RESULT_OK;
        d.status.check();
        d.affected = 0;
        return;
    }
    check_same_attachment(d, t);
    Firebird::ITransaction* tra = t.active();
    d.close_cursor();
    d.build_input(tra);
    d.current = &t;
    // Without a cursor the outputs are the single row of a RETURNING clause or a procedure, which
    // execute() writes straight into out_buffer.
    const bool outputs = !d.out_fields.empty();
    d.handle->execute(&d.status, tra, d.in_meta, d.in_buffer.data(), outputs ? d.out_meta : nullptr,
                      outputs ? d.out_buffer.data() : nullptr);
    d.status.check();
    d.row_valid = outputs;
    d.affected = d.handle->getAffectedRecords(&d.status);
    // The statement has already run, so a failure to get the count gives 0 and not an exception.
    if (d.status.failed())
        d.affected = 0;
}

}  // namespace

bool Statement::fetch() {
    Impl& d = impl();
    if (d.cursor == nullptr)
        throw Error("Cursor is not open");
    const int r = d.cursor->fetchNext(&d.status, d.out_buffer.data());
    if (r == IStatus::RESULT_OK) {
        d.row_valid = true;
        return true;
    }
    // Cleared before the check, so the old row is unreadable both at the end of the data and after
    // an error. check() tells the two apart: it throws on an error, and false means that the rows
    // are used up.
    d.row_valid = false;
    d.status.check();
    return false;
}

// Can be called more than once. It also makes the current row unreadable, so take the values
// first.
void Statement::close() {
    impl().close_cursor();
}

std::uint64_t Statement::affected_rows() const {
    return impl().affected;
}

// Declared digits of NUMERIC/DECIMAL table columns; the message only tells the storage type.
void Statement::Impl::look_up_precision() {
    if (precision_known)
        return;
    std::optional<Statement> query;
    for (Column& c : columns) {
        // Expressions have no table or field name to look up; they keep the digits derived from
        // the storage type.
        if (c.type != ColumnType::Numeric || c.relation.empty() || c.name.empty())
            continue;
        // Prepared for the first column that needs it and then reused, so a statement without such
        // columns costs no query.
        if (!query) {
            query.emplace(Statement(*current,
                                    "SELECT F.RDB$FIELD_PRECISION FROM RDB$RELATION_FIELDS R "
                                    "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                                    "WHERE R.RDB$RELATION_NAME = ? AND R.RDB$FIELD_NAME = ?"));
        }
        query->set(0u, c.relation).set(1u, c.name).execute();
        if (query->impl().row_valid) {
            const auto digits = query->get_int32(0u);
            // A missing, null or zero precision leaves the value from describe_outputs.
            if (digits && *digits > 0)
                c.precision = *digits;
        }
    }
    // Set last, so that a lookup ended by an exception is tried again.
    precision_known = true;
}

const std::vector<Column>& Statement::columns() const {
    return impl().columns;
}

const std::vector<Column>& Statement::look_up_precision() {
    Impl& d = impl();
    d.look_up_precision();
    return d.columns;
}

// When two columns share an alias, the first one wins; the other can be read by its index.
unsigned Statement::column_index(std::string_view alias) const {
    const auto& cols = impl().columns;
    for (unsigned i = 0; i < cols.size(); ++i) {
        if (text::ascii_iequal(cols[i].alias, alias))
            return i;
    }
    throw Error("Column not found: " + std::string(alias));
}

bool Statement::is_null(unsigned column) const {
    return impl().null_at(impl().field(column));
}

// Formats by the stored type and returns nullopt for a null. An integer column with a scale goes
// through Decimal, so 12345 at -2 keeps its point, and blobs are read from the database at this
// moment.
std::optional<std::string> Statement::get_text(unsigned column) const {
    const Impl& d = impl();
    const OutField& f = d.field(column);
    if (d.null_at(f))
        return std::nullopt;
    switch (f.type) {
        case SQL_TEXT:
        case SQL_VARYING:
            return d.from_db(d.text_bytes(f), f.charset);
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            if (f.scale < 0)
                return d.scaled_units(f).to_string();
            return text::format_int(d.integer_units(f));
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return text::format_general(d.real_value(f));
        case SQL_TYPE_DATE:
            return text::format_ddmmyyyy(decode_date(load<ISC_DATE>(d.data(f))));
        case SQL_TYPE_TIME:
            return text::format_hhmmss(decode_time(load<ISC_TIME>(d.data(f))));
        case SQL_TIMESTAMP:
            return format_datetime_text(d.timestamp_value(f));
        case SQL_BOOLEAN:
            return std::string(*d.data(f) != 0 ? "True" : "False");
        case SQL_BLOB:
            // A text blob is converted like a column; the bytes of any other blob are returned as
            // stored.
            return d.columns[column].type == ColumnType::TextBlob
                       ? d.from_db(d.read_blob(column), f.charset)
                       : d.read_blob(column);
        default:
            d.cannot_convert(column, "text");
    }
}

std::optional<std::int64_t> Statement::get_int64(unsigned column) const {
    const Impl& d = impl();
    const OutField& f = d.field(column);
    if (d.null_at(f))
        return std::nullopt;
    switch (f.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            if (f.scale < 0)
                return d.scaled_units(f).to_int();
            return d.integer_units(f);
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            const double v = d.real_value(f);
            // Written as a negation so that NaN, which fails every comparison, is refused too. The
            // bound lies just under 2^63, about 9.223e18, so llround cannot overflow.
            if (!(std::fabs(v) < 9.2e18))
                d.cannot_convert(column, "integer");
            // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
            return static_cast<std::int64_t>(std::llround(v));
        }
        case SQL_TEXT:
        case SQL_VARYING:
            return d.parsed_text(column, f, text::parse_int, "integer");
        case SQL_BOOLEAN:
            return *d.data(f) != 0 ? 1 : 0;
        default:
            d.cannot_convert(column, "integer");
    }
}

// Builds on get_int64, so it takes the same column types; a value outside the 32-bit range throws
// and is not cut.
std::optional<std::int32_t> Statement::get_int32(unsigned column) const {
    const auto v = get_int64(column);
    if (!v)
        return std::nullopt;
    if (*v < std::numeric_limits<std::int32_t>::min() ||
        *v > std::numeric_limits<std::int32_t>::max()) {
        impl().cannot_convert(column, "32-bit integer");
    }
    return static_cast<std::int32_t>(*v);
}

std::optional<double> Statement::get_double(unsigned column) const {
    const Impl& d = impl();
    const OutField& f = d.field(column);
    if (d.null_at(f))
        return std::nullopt;
    switch (f.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            if (f.scale < 0) {
                // Divides the units by the power of ten: 12345 at scale -2 is 12345 / 100. Units
                // beyond 2^53 may lose digits in a double; get_decimal works on the integer
                // itself.
                return static_cast<double>(d.integer_units(f)) /
                       static_cast<double>(pow10(-f.scale));
            }
            return static_cast<double>(d.integer_units(f));
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return d.real_value(f);
        case SQL_TEXT:
        case SQL_VARYING:
            return d.parsed_text(column, f, text::parse_double, "double");
        default:
            d.cannot_convert(column, "double");
    }
}

// Integer and NUMERIC columns give their exact units and scale; doubles and text go through the
// Decimal parser.
std::optional<text::Decimal> Statement::get_decimal(unsigned column) const {
    const Impl& d = impl();
    const OutField& f = d.field(column);
    if (d.null_at(f))
        return std::nullopt;
    switch (f.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            return d.scaled_units(f);
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            // The shortest decimal text of the double, so 0.1 reads as 0.1.
            const double v = d.real_value(f);
            if (auto exact = text::Decimal::parse(text::format_general(v)))
                return exact;
            // For doubles whose text does not parse as a Decimal. A DecimalError becomes the usual
            // conversion Error, so callers meet one type of exception.
            try {
                return text::Decimal::from_double(v, 6);
            } catch (const text::DecimalError&) {
                d.cannot_convert(column, "decimal");
            }
        }
        case SQL_TEXT:
        case SQL_VARYING:
            return d.parsed_text(column, f, text::Decimal::parse, "decimal");
        default:
            d.cannot_convert(column, "decimal");
    }
}

// Goes through get_datetime and drops the time, so timestamps and text columns are accepted as
// well.
std::optional<text::Date> Statement::get_date(unsigned column) const {
    const auto v = get_datetime(column);
    if (!v)
        return std::nullopt;
    return v->date;
}

// A DATE column is refused, as it has no time to give, while get_datetime reads it as midnight.
std::optional<text::Time> Statement::get_time(unsigned column) const {
    const Impl& d = impl();
    const OutField& f = d.field(column);
    if (d.null_at(f))
        return std::nullopt;
    switch (f.type) {
        case SQL_TYPE_TIME:
            return decode_time(load<ISC_TIME>(d.data(f)));
        case SQL_TIMESTAMP:
            return d.timestamp_value(f).time;
        case SQL_TEXT:
        case SQL_VARYING:
            return d.parsed_text(column, f, text::parse_hhmmss, "time");
        default:
            d.cannot_convert(column, "time");
    }
}

std::optional<text::DateTime> Statement::get_datetime(unsigned column) const {
    const Impl& d = impl();
    const OutField& f = d.field(column);
    if (d.null_at(f))
        return std::nullopt;
    switch (f.type) {
        case SQL_TYPE_DATE:
            return text::DateTime{decode_date(load<ISC_DATE>(d.data(f))), {}};
        case SQL_TIMESTAMP:
            return d.timestamp_value(f);
        case SQL_TEXT:
        case SQL_VARYING:
            // Text is read as a date alone, and the time of the result stays zero.
            return text::DateTime{d.parsed_text(column, f, text::parse_ddmmyyyy, "date"), {}};
        default:
            d.cannot_convert(column, "date");
    }
}

std::optional<bool> Statement::get_bool(unsigned column) const {
    const Impl& d = impl();
    const OutField& f = d.field(column);
    if (d.null_at(f))
        return std::nullopt;
    switch (f.type) {
        case SQL_BOOLEAN:
            return *d.data(f) != 0;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // Tests the raw units, so a NUMERIC of 0.01, stored as 1, is true and not rounded to 0
            // first.
            return d.integer_units(f) != 0;
        default:
            d.cannot_convert(column, "boolean");
    }
}

// Raw bytes: a text column comes back as stored, without the conversion that get_text makes.
std::optional<std::string> Statement::get_blob_bytes(unsigned column) const {
    const Impl& d = impl();
    const OutField& f = d.field(column);
    if (d.null_at(f))
        return std::nullopt;
    if (f.type == SQL_BLOB)
        return d.read_blob(column);
    if (is_text_type(f.type))
        return std::string(d.text_bytes(f));
    d.cannot_convert(column, "blob");
}

std::optional<Statement::TextBytes> Statement::get_text_bytes(unsigned column) const {
    const Impl& d = impl();
    const OutField& f = d.field(column);
    if (d.null_at(f))
        return std::nullopt;
    if (!is_text_type(f.type))
        d.cannot_convert(column, "text bytes");
    // The view points into out_buffer, so it holds until the next fetch or run overwrites the row
    // or the statement goes away. The flag is true exactly when from_db would convert the bytes
    // from Windows-1252.
    return TextBytes{d.text_bytes(f), !d.att->utf8 && (f.charset & 0xFF) != kCharsetOctets};
}

// Advances the generator by step and returns the new value; a step of 0 reads it without a change.
// The engine does not undo this on rollback.
std::int64_t next_generator_value(Transaction& transaction, std::string_view generator,
                                  std::int64_t step) {
    // A name cannot be bound as a parameter and is pasted into the text, so it has to pass this
    // test first.
    if (!is_plain_identifier(generator)) {
        throw Error("Invalid generator name: " + std::string(generator));
    }
    // RDB$DATABASE has a single row, so GEN_ID is evaluated once. The CAST gives the parameter a
    // type, which the engine could not work out from a bare question mark.
    Statement s(transaction, "SELECT GEN_ID(" + std::string(generator) +
                                 ", CAST(? AS BIGINT)) FROM RDB$DATABASE");
    s.set(0u, step);
    s.execute();
    return s.get_int64(0u).value_or(0);
}

}  // namespace velmor::db
