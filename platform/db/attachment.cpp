/*
 * Opens, creates, detaches and drops databases through Firebird's OO API on behalf of Attachment.
 * attach and create both go through open_database, which packs the options into a parameter block,
 * makes the call and records name, text mode and dialect in Impl. detach and drop let go of the
 * kept statements first and clear the handle only after the status check, so after a failed call
 * the attachment still counts as attached.
 */
#include <ibase.h>

#include <algorithm>
#include <utility>

#include "platform/db/fb.h"
#include "platform/text/ascii.h"

namespace velmor::db {

namespace {

// The comparison ignores case, so "utf8" counts as UTF-8; an empty charset does not.
bool names_utf8(std::string_view charset) {
    const std::string upper = text::ascii_upper(charset);
    return upper == "UTF8" || upper == "UTF-8" || upper == "UNICODE_FSS";
}

void build_dpb(fb::Xpb& dpb, const AttachOptions& o, bool create) {
    // User, password and file name are UTF-8, whatever the process's locale: without the tag
    // the client converts them from the locale's encoding.
    dpb.tag(isc_dpb_utf8_filename);
    // Options left empty or at zero are not written, which leaves the choice to the client or the
    // engine.
    if (!o.user.empty())
        dpb.add_string(isc_dpb_user_name, o.user);
    if (!o.password.empty())
        dpb.add_string(isc_dpb_password, o.password);
    if (!o.role.empty())
        dpb.add_string(isc_dpb_sql_role_name, o.role);
    if (!o.charset.empty())
        dpb.add_string(isc_dpb_lc_ctype, o.charset);
    dpb.add_int(isc_dpb_sql_dialect, o.dialect);
    if (o.connect_timeout > 0)
        dpb.add_int(isc_dpb_connect_timeout, o.connect_timeout);
    if (o.buffers > 0)
        dpb.add_int(isc_dpb_num_buffers, o.buffers);
    // Unset and false differ here: unset writes nothing and keeps the database's setting, false
    // writes 0 and turns forced writes off.
    if (o.forced_writes)
        dpb.add_int(isc_dpb_force_write, *o.forced_writes ? 1 : 0);
    if (create && o.page_size > 0)
        dpb.add_int(isc_dpb_page_size, o.page_size);
}

}  // namespace

// The kept statements go while the attachment they were prepared on is still open.
void Attachment::Impl::end() noexcept {
    kept.reset();
    fb::end_or_release(handle, [](auto& h, auto* s) { h.detach(s); });
}

Attachment::Attachment(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// These are defaulted here because the header only declares Impl, and unique_ptr needs the
// complete type to delete it.
Attachment::Attachment() = default;
Attachment::Attachment(Attachment&&) noexcept = default;
Attachment& Attachment::operator=(Attachment&&) noexcept = default;
Attachment::~Attachment() = default;

static std::unique_ptr<Attachment::Impl> open_database(std::string_view name,
                                                       const AttachOptions& options, bool create) {
    auto impl = std::make_unique<Attachment::Impl>();
    fb::Xpb dpb(Firebird::IXpbBuilder::DPB);
    build_dpb(dpb, options, create);
    // A string_view need not end in NUL, which the driver's call requires, so the name is copied.
    const std::string path(name);
    const unsigned length = dpb.length();
    const unsigned char* buffer = dpb.buffer();
    impl->handle =
        create ? fb::provider()->createDatabase(&impl->status, path.c_str(), length, buffer)
               : fb::provider()->attachDatabase(&impl->status, path.c_str(), length, buffer);
    // Comes before the fields are filled: when it throws, impl is freed and no Attachment is made.
    impl->status.check();
    impl->name = path;
    impl->utf8 = names_utf8(options.charset);
    impl->dialect = static_cast<unsigned>(options.dialect);
    return impl;
}

Attachment Attachment::attach(std::string_view name, const AttachOptions& options) {
    return Attachment(open_database(name, options, false));
}

Attachment Attachment::create(std::string_view name, const AttachOptions& options) {
    return Attachment(open_database(name, options, true));
}

// Does nothing when not attached, whereas drop throws in that case.
void Attachment::detach() {
    if (!is_attached())
        return;
    impl_->kept.reset();
    impl_->handle->detach(&impl_->status);
    impl_->status.check();
    impl_->handle = nullptr;  // released by a successful detach
}

void Attachment::drop() {
    if (!is_attached())
        throw Error("Database is not attached");
    impl_->kept.reset();
    impl_->handle->dropDatabase(&impl_->status);
    impl_->status.check();
    // A successful drop has already released the interface, so the handle is only cleared;
    // releasing it again would be one release too many.
    impl_->handle = nullptr;
}

bool Attachment::is_attached() const {
    return impl_ && impl_->handle != nullptr;
}

const std::string& Attachment::name() const {
    // Gives the returned reference something lasting to point to when there is no impl_. After a
    // detach impl_ remains, and so does the name.
    static const std::string none;
    return impl_ ? impl_->name : none;
}

std::uint64_t Attachment::statements_prepared() const {
    return impl_ ? impl_->prepared : 0;
}

bool Attachment::utf8_text() const {
    return impl_ && impl_->utf8;
}

// When execute throws, commit is skipped and the destructor of t rolls back.
void Attachment::execute_immediate(std::string_view sql) {
    Transaction t(*this);
    t.execute(sql);
    t.commit();
}

}  // namespace velmor::db
