#pragma once
// Firebird access over the OO API: attachments, transactions, prepared statements,
// savepoints, generators and scripts. Text crosses this layer as UTF-8 (program side)
// and Windows-1252 bytes (database side) unless the attachment names a character set.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/dates.h"
#include "platform/text/decimal.h"

namespace velmor::db {

// Every failure of the driver or of this layer. what() is the driver's message text
// (lines joined with "\n", as Firebird formats its status vector).
class Error : public std::runtime_error {
  public:
    Error(std::string message, std::vector<std::intptr_t> status = {}, int sqlcode = 0);
    // The full status vector (isc_arg_gds codes and arguments) as the driver returned it.
    const std::vector<std::intptr_t>& status() const { return status_; }
    // First gds code of the vector (isc_xxx), 0 when none.
    std::intptr_t gds_code() const;
    // True when any gds code of the vector equals code.
    bool has_code(std::intptr_t code) const;
    int sqlcode() const { return sqlcode_; }

    // Named questions, so that callers need no Firebird codes.
    // A no-wait transaction could not lock a table or object (lock conflict on no wait).
    bool is_lock_conflict() const;
    // A concurrent transaction changed or locked the row (update conflicts with concurrent).
    bool is_update_conflict() const;
    // The engine gave up a wait: a deadlock, or a row conflict of a no-wait or timed wait.
    bool is_deadlock() const;
    // Any of the three above: another transaction holds the row; trying again may succeed.
    bool is_concurrency_conflict() const;
    // The statement names a table, view, procedure or column the database does not have.
    bool is_unknown_object() const;
    // A value the column or expression does not take: a conversion error, a text too long,
    // a numeric overflow, a NOT NULL or CHECK validation.
    bool is_value_refused() const;
    // The attachment's link to the server or database is gone (network error, shutdown).
    bool is_connection_lost() const;

  private:
    std::vector<std::intptr_t> status_;
    int sqlcode_;
};

// User, password and the database name are UTF-8 whatever the process's locale. An embedded
// database in a folder whose name is not ASCII still needs the C library's character set to be
// UTF-8 (the engine names the file in that set).
struct AttachOptions {
    std::string user;      // UTF-8
    std::string password;  // UTF-8
    std::string role;
    std::string charset;  // empty: no character set (bytes as stored, read as Windows-1252)
    int dialect = 3;
    int page_size = 0;        // create only; 0 = engine default
    int connect_timeout = 0;  // seconds to reach a server; 0 = the client library's default
    // Pages of this attachment's page cache (its own with the embedded SuperClassic engine; a
    // server sharing one cache may ignore it); 0 = the engine's default.
    int buffers = 0;
    // Sets the database's forced writes (pages written through at each commit) on attaching;
    // unset: left as they are.
    std::optional<bool> forced_writes;

    AttachOptions& set_user(std::string v) {
        user = std::move(v);
        return *this;
    }
    AttachOptions& set_password(std::string v) {
        password = std::move(v);
        return *this;
    }
    AttachOptions& set_role(std::string v) {
        role = std::move(v);
        return *this;
    }
    AttachOptions& set_charset(std::string v) {
        charset = std::move(v);
        return *this;
    }
    AttachOptions& set_page_size(int v) {
        page_size = v;
        return *this;
    }
    AttachOptions& set_connect_timeout(int seconds) {
        connect_timeout = seconds;
        return *this;
    }
    AttachOptions& set_buffers(int pages) {
        buffers = pages;
        return *this;
    }
    AttachOptions& set_forced_writes(bool v) {
        forced_writes = v;
        return *this;
    }
};

enum class Isolation { ReadCommitted, Snapshot, Consistency };

struct TransactionOptions {
    Isolation isolation = Isolation::ReadCommitted;
    bool read_only = false;
    bool wait = true;                 // false: no wait (conflicts fail at once)
    std::optional<int> lock_timeout;  // seconds, with wait

    TransactionOptions& set_isolation(Isolation v) {
        isolation = v;
        return *this;
    }
    TransactionOptions& set_read_only(bool v = true) {
        read_only = v;
        return *this;
    }
    TransactionOptions& set_wait(bool v) {
        wait = v;
        return *this;
    }
    TransactionOptions& set_lock_timeout(int seconds) {
        lock_timeout = seconds;
        return *this;
    }
};

class Transaction;
class Statement;

// One attachment to a database. A name "host:path" or "host/port:path" goes through the
// network; a bare path opens the file through the embedded engine. Move-only: a move hands
// the attachment over (transactions and statements made on the source go with it) and
// leaves the source not attached. The destructor detaches and never throws.
class Attachment {
  public:
    static Attachment attach(std::string_view name, const AttachOptions& options = {});
    static Attachment create(std::string_view name, const AttachOptions& options = {});

    Attachment();  // not attached
    Attachment(Attachment&&) noexcept;
    Attachment& operator=(Attachment&&) noexcept;
    ~Attachment();

    void detach();
    void drop();  // drops the database and detaches
    bool is_attached() const;
    const std::string& name() const;
    bool utf8_text() const;  // true when the attachment's charset is UTF8

    // Runs one statement without parameters in its own short transaction (DDL, setup).
    void execute_immediate(std::string_view sql);

    // Statements prepared on this attachment so far, kept ones counted when first prepared.
    std::uint64_t statements_prepared() const;
    // Compares, in a transaction of this attachment, the database's metadata (tables, views,
    // triggers, domains, procedures, functions, packages) with what it was at the last
    // comparison; true when it changed (never the first time, nor when asked again in the same
    // transaction). Kept statements are then
    // prepared again. The engine's cache of an attachment can still hold a procedure that
    // another attachment dropped and created again ("procedure id ... is not defined"): an
    // attachment kept for later work is best opened afresh after a change.
    bool metadata_changed(Transaction& transaction);
    // In place of the catalogue, the one row of sql (run with the given integer parameters)
    // stands for the metadata in the comparisons from the next on, which takes it as its base:
    // e.g. what a database trigger logs of each DDL statement. Set it before the first
    // comparison; an empty sql is the catalogue again.
    void set_metadata_stamp(std::string sql, std::vector<std::int64_t> parameters = {});

    struct Impl;

  private:
    friend class Transaction;
    explicit Attachment(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A transaction on an attachment, which must outlive it. Several may be open at once on one
// attachment. Move-only: a move hands the transaction over (statements prepared on the source go
// with it); a target that held an active transaction rolls it back first. Every use of a moved-from
// transaction throws Error. The destructor rolls back an active transaction and never throws.
class Transaction {
  public:
    explicit Transaction(Attachment& attachment, const TransactionOptions& options = {});
    Transaction(Transaction&&) noexcept;
    Transaction& operator=(Transaction&&) noexcept;
    ~Transaction();

    bool is_active() const;
    // Starts the transaction again (same options) after a commit or rollback; no-op when active.
    void start();
    void commit();
    void commit_retaining();
    void rollback();
    void rollback_retaining();

    // Savepoints with the database's own semantics (SAVEPOINT / ROLLBACK TO / RELEASE).
    void savepoint(std::string_view name);
    void rollback_to(std::string_view name);
    void release(std::string_view name);

    // Runs one statement without parameters and without a result in this transaction.
    void execute(std::string_view sql);

    struct Impl;

  private:
    friend class Attachment;
    friend class Statement;
    Impl& impl() const;  // throws Error when moved from
    std::unique_ptr<Impl> impl_;
};

enum class ColumnType {
    Text,  // CHAR, VARCHAR
    SmallInt,
    Integer,
    BigInt,
    Float,
    Double,
    Numeric,  // NUMERIC/DECIMAL stored in an integer with scale > 0
    Date,
    Time,
    Timestamp,
    TextBlob,  // BLOB SUB_TYPE TEXT
    Blob,      // other blobs
    Boolean,
};

struct Column {
    std::string name;      // field name as the database gives it
    std::string alias;     // the name the query gives the column (alias or field name)
    std::string relation;  // table, when the column comes from one
    ColumnType type = ColumnType::Text;
    int scale = 0;        // digits after the point (positive), for Numeric
    int precision = 0;    // digits of Numeric columns: of the storage type, or as declared
                          // once Statement::look_up_precision() has run
    unsigned length = 0;  // characters of Text columns, bytes of others
    bool nullable = true;
};

// A statement prepared once on an attachment and run many times, in any transaction of
// that attachment. Parameters are positional (?) or named (:NAME; rewritten to positional,
// skipping string literals, quoted names and comments; a name may appear several times).
// Parameters not assigned before a run are NULL; values stay assigned between runs.
// The transaction it was prepared on must outlive it. Move-only; every use of a moved-from
// statement throws Error.
class Statement {
  public:
    Statement(Transaction& transaction, std::string_view sql);
    // A statement of the attachment's kept ones, by its SQL text: prepared the first time, then
    // handed out again in later transactions of the attachment instead of being prepared anew.
    // It runs in the given transaction (which must outlive it) and starts with every parameter
    // NULL; destroyed, it goes back to the attachment with its cursor closed. Two at once of one
    // text are two statements. The first kept statement of each transaction compares the
    // database's metadata with what the kept ones were prepared on: after DDL (a table, view,
    // trigger, procedure or function created, altered or dropped) they are all prepared again.
    // The attachment frees them when it detaches.
    static Statement kept(Transaction& transaction, std::string_view sql);
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    ~Statement();

    // Parameter count and names (empty names for positional ones).
    unsigned param_count() const;
    // Setters by zero-based index or by :NAME (without the colon, case-insensitive).
    Statement& set_null(unsigned index);
    Statement& set(unsigned index, std::string_view value);
    Statement& set(unsigned index, const char* value) {
        return set(index, std::string_view(value));
    }
    Statement& set(unsigned index, const std::string& value) {
        return set(index, std::string_view(value));
    }
    Statement& set(unsigned index, std::int32_t value);
    Statement& set(unsigned index, std::int64_t value);
    Statement& set(unsigned index, double value);
    Statement& set(unsigned index, const text::Decimal& value);
    Statement& set(unsigned index, const text::Date& value);
    Statement& set(unsigned index, const text::Time& value);
    Statement& set(unsigned index, const text::DateTime& value);
    Statement& set_bool(unsigned index, bool value);
    template <class T>
    Statement& set(unsigned index, const std::optional<T>& value) {
        return value ? set(index, *value) : set_null(index);
    }
    template <class T>
    Statement& set(std::string_view name, const T& value) {
        for (unsigned i : param_indexes(name))
            set(i, value);
        return *this;
    }
    Statement& set_null(std::string_view name);
    void clear_params();  // every parameter back to NULL

    // Runs a statement that returns no cursor (INSERT, UPDATE, EXECUTE PROCEDURE...).
    // An EXECUTE PROCEDURE with outputs leaves its single row readable by the getters.
    void execute();
    // Runs in another transaction of the same attachment.
    void execute(Transaction& transaction);
    // Opens the cursor of a SELECT (or a selectable procedure); fetch() moves to each row.
    void open();
    void open(Transaction& transaction);
    bool fetch();
    void close();
    // Rows changed by the last execute (INSERT/UPDATE/DELETE).
    std::uint64_t affected_rows() const;

    // The columns as the engine describes the result (no query runs).
    const std::vector<Column>& columns() const;
    // Reads the declared digits of NUMERIC/DECIMAL table columns from the catalogue into
    // columns()' precision, in the transaction of the last run (the one it was prepared on
    // before any run). Queries the first time only; throws Error when the query fails.
    const std::vector<Column>& look_up_precision();
    // Index of a column by its alias (case-insensitive); throws Error when absent.
    unsigned column_index(std::string_view alias) const;

    // Getters of the current row (or of the output row of EXECUTE PROCEDURE).
    // Conversions follow the column's type: a numeric column read as text gives its
    // plain decimal text, a text column read as a number is parsed (Error when it isn't).
    bool is_null(unsigned column) const;
    std::optional<std::string> get_text(unsigned column) const;
    std::optional<std::int32_t> get_int32(unsigned column) const;
    std::optional<std::int64_t> get_int64(unsigned column) const;
    std::optional<double> get_double(unsigned column) const;
    std::optional<text::Decimal> get_decimal(unsigned column) const;
    std::optional<text::Date> get_date(unsigned column) const;
    std::optional<text::Time> get_time(unsigned column) const;
    std::optional<text::DateTime> get_datetime(unsigned column) const;
    std::optional<bool> get_bool(unsigned column) const;
    std::optional<std::string> get_blob_bytes(unsigned column) const;  // raw bytes of any blob
    // The stored bytes of a CHAR/VARCHAR column, valid until the next fetch; Error for other
    // types. cp1252 is true when get_text gives them converted from Windows-1252, false when as
    // they are (an attachment in UTF8, a column in OCTETS).
    struct TextBytes {
        std::string_view bytes;
        bool cp1252 = false;
    };
    std::optional<TextBytes> get_text_bytes(unsigned column) const;

    std::optional<std::string> get_text(std::string_view alias) const {
        return get_text(column_index(alias));
    }
    std::optional<std::int32_t> get_int32(std::string_view alias) const {
        return get_int32(column_index(alias));
    }
    std::optional<std::int64_t> get_int64(std::string_view alias) const {
        return get_int64(column_index(alias));
    }
    std::optional<double> get_double(std::string_view alias) const {
        return get_double(column_index(alias));
    }
    std::optional<text::Decimal> get_decimal(std::string_view alias) const {
        return get_decimal(column_index(alias));
    }
    std::optional<text::Date> get_date(std::string_view alias) const {
        return get_date(column_index(alias));
    }
    std::optional<text::Time> get_time(std::string_view alias) const {
        return get_time(column_index(alias));
    }
    std::optional<text::DateTime> get_datetime(std::string_view alias) const {
        return get_datetime(column_index(alias));
    }

    struct Impl;

    // Gives a kept statement back to its attachment, frees any other.
    struct Release {
        void operator()(Impl* impl) const noexcept;
    };

  private:
    Impl& impl() const;  // throws Error when moved from
    Statement(Transaction::Impl& transaction, std::string_view sql);
    explicit Statement(std::unique_ptr<Impl, Release> impl);
    std::vector<unsigned> param_indexes(std::string_view name) const;
    std::unique_ptr<Impl, Release> impl_;
};

// Proves a login against a server's services manager without opening a database: attaches
// to service ("host:service_mgr", "host/port:service_mgr") and detaches at once. Throws Error
// with the server's message when it refuses. User and password are UTF-8.
void check_service_login(std::string_view service, std::string_view user,
                         std::string_view password);

// Next value of a generator (sequence), GEN_ID(name, step). The name is checked against
// [A-Z0-9_$].
std::int64_t next_generator_value(Transaction& transaction, std::string_view generator,
                                  std::int64_t step = 1);

// Runs a script of SQL statements: "SET TERM x ;" changes the terminator, "--" and "/* */"
// comments and string literals are honoured, "COMMIT" / "COMMIT WORK" commits and starts a new
// transaction, "SET AUTODDL", "SET NAMES", "SET SQL DIALECT" and "CONNECT" / "CREATE DATABASE"
// lines are skipped. Each statement runs in the script's transaction; the last is committed at
// the end. A failure throws Error naming the statement's first line number.
void run_script(Attachment& attachment, std::string_view script);
// The same inside a transaction the caller holds: "COMMIT" commits it and starts it again, and the
// last statements are left for the caller to commit or roll back.
void run_script(Transaction& transaction, std::string_view script);
void run_script_file(Attachment& attachment, const std::string& path);

// Splits a script into its statements (the same rules), for callers that run them themselves.
struct ScriptStatement {
    std::string sql;
    int line = 0;
    bool is_commit = false;
};
std::vector<ScriptStatement> split_script(std::string_view script);

// True when a text is a plain identifier of [A-Z0-9_$] (upper-case), for DDL built from names.
bool is_plain_identifier(std::string_view name);

}  // namespace velmor::db
