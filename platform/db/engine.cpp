/*
 * Gives the layer its entry points into the Firebird client library and thin owners for the
 * objects that come from it. The three accessors fetch one interface each on first use and keep it
 * in a function static; util() and provider() go through master(). Status and Xpb obtain an object
 * in the constructor and dispose of it in the destructor, and an Xpb call reports a failure by
 * throwing through its own status.
 */
#include "platform/db/fb.h"

namespace velmor::db::fb {

Firebird::IMaster* master() {
    static Firebird::IMaster* const m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil* util() {
    static Firebird::IUtil* const u = master()->getUtilInterface();
    return u;
}

Firebird::IProvider* provider() {
    static Firebird::IProvider* const p = master()->getDispatcher();
    return p;
}

Status::Status() : raw_(master()->getStatus()), wrapper_(raw_) {}

Status::~Status() {
    raw_->dispose();
}

// status_ is declared before builder_, so it is already built when this initializer hands it over.
Xpb::Xpb(unsigned kind) : builder_(util()->getXpbBuilder(status_.get(), kind, nullptr, 0)) {
    status_.check();
}

Xpb::~Xpb() {
    builder_->dispose();
}

void Xpb::tag(unsigned char t) {
    builder_->insertTag(status_.get(), t);
    status_.check();
}

void Xpb::add_int(unsigned char t, int value) {
    builder_->insertInt(status_.get(), t, value);
    status_.check();
}

void Xpb::add_string(unsigned char t, const std::string& value) {
    builder_->insertString(status_.get(), t, value.c_str());
    status_.check();
}

unsigned Xpb::length() {
    const unsigned n = builder_->getBufferLength(status_.get());
    status_.check();
    return n;
}

const unsigned char* Xpb::buffer() {
    const unsigned char* b = builder_->getBuffer(status_.get());
    status_.check();
    return b;
}

}  // namespace velmor::db::fb

namespace velmor::db {

// Takes 1 to 63 characters of A-Z, 0-9, _ and $: "GEN_1" passes, "Gen_1" and "" do not.
// next_generator_value relies on this before it puts a name into SQL text.
bool is_plain_identifier(std::string_view name) {
    if (name.empty() || name.size() > 63)
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace velmor::db
