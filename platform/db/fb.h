#pragma once
// Internals shared by the parts of the layer: the OO API's entry points, a status holder
// that turns errors into db::Error, and the implementation structs.
#include <firebird/Interface.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.h"

namespace velmor::db::fb {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

// Error from a status vector: the driver's formatted text, its codes and SQLCODE.
Error make_error(Firebird::IStatus* status, std::string_view context = {});

// One status object; check() throws when the last call failed.
class Status {
  public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
    Firebird::CheckStatusWrapper* get() { return &wrapper_; }
    bool failed() const { return (wrapper_.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    void check(std::string_view context = {}) {
        if (failed())
            throw make_error(raw_, context);
    }

  private:
    Firebird::IStatus* raw_;
    mutable Firebird::CheckStatusWrapper wrapper_;
};

// An XPB (DPB or TPB) built with IXpbBuilder.
class Xpb {
  public:
    explicit Xpb(unsigned kind);
    ~Xpb();
    Xpb(const Xpb&) = delete;
    Xpb& operator=(const Xpb&) = delete;
    void tag(unsigned char t);
    void add_int(unsigned char t, int value);
    void add_string(unsigned char t, const std::string& value);
    unsigned length();
    const unsigned char* buffer();

  private:
    Status status_;
    Firebird::IXpbBuilder* builder_;
};

// Ends a handle with end(handle, status) (detach, rollback, close, free); when that fails the
// handle is only released. The handle is left null.
template <class Handle, class End>
void end_or_release(Handle*& handle, End end) noexcept {
    if (handle == nullptr)
        return;
    Status s;
    end(*handle, s.get());
    if (s.failed())
        handle->release();
    handle = nullptr;
}

// Days between 1858-11-17 (ISC_DATE zero) and 1970-01-01.
constexpr std::int64_t kIscDateEpoch = 40587;

}  // namespace velmor::db::fb

namespace velmor::db {

// The kept statements of an attachment (statement.cpp).
struct KeptStatements;
struct FreeKeptStatements {
    void operator()(KeptStatements* kept) const noexcept;
};

struct Attachment::Impl {
    Firebird::IAttachment* handle = nullptr;
    std::string name;
    bool utf8 = false;
    unsigned dialect = 3;
    fb::Status status;
    std::uint64_t prepared = 0;  // statements prepared
    std::unique_ptr<KeptStatements, FreeKeptStatements> kept;
    ~Impl() { end(); }
    void end() noexcept;  // frees the kept statements and detaches
};

struct Transaction::Impl {
    Attachment::Impl* att = nullptr;
    Firebird::ITransaction* handle = nullptr;
    std::uint64_t serial = 0;  // of the last start, unique in the process
    TransactionOptions options;
    fb::Status status;
    ~Impl() { end(); }
    void end() noexcept;  // rolls back
    void start();
    Firebird::ITransaction* active();  // throws when not active
};

}  // namespace velmor::db
