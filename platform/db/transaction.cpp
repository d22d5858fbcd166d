/*
 * Starts, ends and runs SQL in Firebird transactions through the client's object interface. The
 * options become a parameter block at each start, and the handle that comes back marks the object
 * as active until a commit or rollback clears it. Public methods first pass through impl(), which
 * refuses moved-from objects, and those that need a running transaction then go through active().
 * Savepoints are plain SQL statements sent by execute().
 */
#include <ibase.h>

#include <atomic>
#include <utility>

#include "platform/db/fb.h"
#include "platform/text/codepage.h"

namespace velmor::db {

namespace {

// The lock time-out is written only for waiting transactions; with wait off, a value set in the
// options has no effect.
void build_tpb(fb::Xpb& tpb, const TransactionOptions& o) {
    switch (o.isolation) {
        case Isolation::ReadCommitted:
            tpb.tag(isc_tpb_read_committed);
            tpb.tag(isc_tpb_rec_version);
            break;
        case Isolation::Snapshot:
            tpb.tag(isc_tpb_concurrency);
            break;
        case Isolation::Consistency:
            tpb.tag(isc_tpb_consistency);
            break;
    }
    tpb.tag(o.read_only ? isc_tpb_read : isc_tpb_write);
    if (o.wait) {
        tpb.tag(isc_tpb_wait);
        if (o.lock_timeout)
            tpb.add_int(isc_tpb_lock_timeout, *o.lock_timeout);
    } else {
        tpb.tag(isc_tpb_nowait);
    }
}

// Savepoint names are joined into SQL text unquoted, so anything but a plain identifier is refused
// here.
void check_savepoint_name(std::string_view name) {
    if (!is_plain_identifier(name))
        throw Error("Invalid savepoint name: " + std::string(name));
}

}  // namespace

void Transaction::Impl::end() noexcept {
    fb::end_or_release(handle, [](auto& h, auto* s) { h.rollback(s); });
}

void Transaction::Impl::start() {
    // Starting an active transaction does nothing, and its work so far stays open.
    if (handle != nullptr)
        return;
    if (att == nullptr || att->handle == nullptr)
        throw Error("Database is not attached");
    fb::Xpb tpb(Firebird::IXpbBuilder::TPB);
    build_tpb(tpb, options);
    const unsigned length = tpb.length();
    handle = att->handle->startTransaction(&status, length, tpb.buffer());
    status.check();
    // The counter is shared by all transaction objects of the process, so each successful start
    // gets a new number, a restart of the same object included.
    static std::atomic<std::uint64_t> started{0};
    serial = ++started;
}

Firebird::ITransaction* Transaction::Impl::active() {
    if (handle == nullptr)
        throw Error("Transaction is not active");
    return handle;
}

Transaction::Transaction(Attachment& attachment, const TransactionOptions& options)
    : impl_(std::make_unique<Impl>()) {
    // A detached attachment is stored as null, which makes start() throw, and with it this
    // constructor.
    impl_->att = attachment.is_attached() ? attachment.impl_.get() : nullptr;
    impl_->options = options;
    impl_->start();
}

Transaction::Transaction(Transaction&&) noexcept = default;
Transaction& Transaction::operator=(Transaction&&) noexcept = default;
Transaction::~Transaction() = default;

Transaction::Impl& Transaction::impl() const {
    if (!impl_)
        throw Error("Transaction object was moved from");
    return *impl_;
}

bool Transaction::is_active() const {
    return impl_ && impl_->handle != nullptr;
}

void Transaction::start() {
    impl().start();
}

void Transaction::commit() {
    Impl& d = impl();
    d.active()->commit(&d.status);
    d.status.check();
    // Cleared only after the check: if the commit fails, the object stays active and the caller
    // can still roll back.
    d.handle = nullptr;
}

void Transaction::commit_retaining() {
    Impl& d = impl();
    d.active()->commitRetaining(&d.status);
    d.status.check();
}

void Transaction::rollback() {
    Impl& d = impl();
    d.active()->rollback(&d.status);
    d.status.check();
    d.handle = nullptr;
}

void Transaction::rollback_retaining() {
    Impl& d = impl();
    d.active()->rollbackRetaining(&d.status);
    d.status.check();
}

void Transaction::savepoint(std::string_view name) {
    check_savepoint_name(name);
    execute("SAVEPOINT " + std::string(name));
}

void Transaction::rollback_to(std::string_view name) {
    check_savepoint_name(name);
    execute("ROLLBACK TO SAVEPOINT " + std::string(name));
}

void Transaction::release(std::string_view name) {
    check_savepoint_name(name);
    execute("RELEASE SAVEPOINT " + std::string(name));
}

void Transaction::execute(std::string_view sql) {
    Impl& d = impl();
    Firebird::ITransaction* const tra = d.active();
    // The length sent is that of the converted text, which can be shorter than the input: "€"
    // takes three bytes in UTF-8 and one in code page 1252.
    const std::string text = d.att->utf8 ? std::string(sql) : text::utf8_to_cp1252(sql);
    d.att->handle->execute(&d.status, tra, static_cast<unsigned>(text.size()), text.c_str(),
                           d.att->dialect, nullptr, nullptr, nullptr, nullptr);
    d.status.check();
}

}  // namespace velmor::db
