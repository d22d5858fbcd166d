#include <ibase.h>

#include <utility>

#include "platform/db/fb.h"
#include "platform/text/codepage.h"

namespace velmor::db {

namespace {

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

void check_savepoint_name(std::string_view name) {
    if (!is_plain_identifier(name))
        throw Error("Invalid savepoint name: " + std::string(name));
}

}  // namespace

void Transaction::Impl::end() noexcept {
    fb::end_or_release(handle, [](auto& h, auto* s) { h.rollback(s); });
}

void Transaction::Impl::take(Impl& other) noexcept {
    owner = other.owner;
    att = other.att;
    options = other.options;
    handle = std::exchange(other.handle, nullptr);
}

void Transaction::Impl::start() {
    if (handle != nullptr)
        return;
    if (att == nullptr || att->handle == nullptr)
        throw Error("Database is not attached");
    fb::Xpb tpb(Firebird::IXpbBuilder::TPB);
    build_tpb(tpb, options);
    const unsigned length = tpb.length();
    handle = att->handle->startTransaction(&status, length, tpb.buffer());
    status.check();
}

Firebird::ITransaction* Transaction::Impl::active() {
    if (handle == nullptr)
        throw Error("Transaction is not active");
    return handle;
}

Transaction::Transaction(Attachment& attachment, const TransactionOptions& options)
    : impl_(std::make_unique<Impl>()) {
    impl_->owner = &attachment;
    impl_->att = attachment.is_attached() ? &attachment.impl() : nullptr;
    impl_->options = options;
    impl_->start();
}

Transaction::Transaction(Transaction&&) noexcept = default;
// The state moves into this object's own Impl, so statements prepared on this object follow
// the new transaction; the one it held is rolled back.
Transaction& Transaction::operator=(Transaction&& other) noexcept {
    fb::move_into(impl_, other.impl_);
    return *this;
}
Transaction::~Transaction() = default;

bool Transaction::is_active() const {
    return impl_ && impl_->handle != nullptr;
}

void Transaction::start() {
    impl_->start();
}

void Transaction::commit() {
    impl_->active()->commit(&impl_->status);
    impl_->status.check();
    impl_->handle = nullptr;
}

void Transaction::commit_retaining() {
    impl_->active()->commitRetaining(&impl_->status);
    impl_->status.check();
}

void Transaction::rollback() {
    impl_->active()->rollback(&impl_->status);
    impl_->status.check();
    impl_->handle = nullptr;
}

void Transaction::rollback_retaining() {
    impl_->active()->rollbackRetaining(&impl_->status);
    impl_->status.check();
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
    Firebird::ITransaction* const tra = impl_->active();
    const std::string text = impl_->att->utf8 ? std::string(sql) : text::utf8_to_cp1252(sql);
    impl_->att->handle->execute(&impl_->status, tra, static_cast<unsigned>(text.size()),
                                text.c_str(), impl_->att->dialect, nullptr, nullptr, nullptr,
                                nullptr);
    impl_->status.check();
}

Attachment& Transaction::attachment() const {
    return *impl_->owner;
}

}  // namespace velmor::db
