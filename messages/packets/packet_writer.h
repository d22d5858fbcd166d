#pragma once
// Data packets from query results: the column description, then one ROW per record with one
// attribute per non-NULL column. The text is built in memory, on one line, as UTF-8.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.h"

namespace velmor::packets {

// The packet's name of a column type ("i4", "fixed", "string", "dateTime"...).
std::string_view field_type_name(db::ColumnType type);

// Appends text to an attribute value: the markup characters, CR, LF, TAB and the backslash
// as references, the other control characters (U+001F among them) left out, everything else
// unchanged.
void append_escaped(std::string& out, std::string_view text);
// The same for Windows-1252 bytes, written as UTF-8 in the same pass.
void append_escaped_cp1252(std::string& out, std::string_view bytes);

// Writes packets of the rows of one query. The columns are described once; each packet holds
// the rows added since the previous take().
class PacketWriter {
  public:
    explicit PacketWriter(const std::vector<db::Column>& columns);

    // Appends the current row of the statement (whose columns were given at construction).
    void add_row(const db::Statement& statement);
    std::size_t row_count() const { return rows_; }

    // The text of the packet of the rows added so far; the writer starts a new packet.
    std::string take();

  private:
    struct Field {
        db::ColumnType type;
        int scale;
        std::string prefix;  // ` NAME="`
    };
    // Room for the given bytes after the text so far; wrote_to(end) takes what was written.
    char* room(std::size_t bytes);
    void wrote_to(const char* end) { size_ = static_cast<std::size_t>(end - buffer_.data()); }
    void append(std::string_view text);
    // ` NAME="value"` of the column, nothing when it is NULL.
    void append_column(const Field& field, const db::Statement& statement, unsigned index);

    std::vector<Field> fields_;
    // The packet's text in [0, size_), room after it; it starts with the declaration, METADATA
    // and the opening of ROWDATA, head_size_ bytes.
    std::string buffer_;
    std::size_t size_ = 0;
    std::size_t head_size_ = 0;
    std::size_t rows_ = 0;
};

// The packet of every remaining row of an open cursor.
std::string write_packet(db::Statement& statement);

}  // namespace velmor::packets
