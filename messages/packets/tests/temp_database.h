/*
 * Owns a uniquely named folder, under TMPDIR or else /tmp, and the one database inside it;
 * transactions and statements made on its attachment must end before it does.
 */
#pragma once
// A database of the embedded engine in a temporary folder, dropped at the end of the test.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/db/db.h"

namespace velmor::packets::testing {

class TempDatabase {
  public:
    TempDatabase() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/packets.XXXXXX";
        // mkdtemp replaces the six X in place, so pattern holds the real path only after this
        // call.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = pattern;
        attachment_.emplace(db::Attachment::create((dir_ / "test.fdb").string()));
    }
    ~TempDatabase() {
        // A failed drop is swallowed, since an exception must not leave a destructor, and the
        // folder is still removed.
        try {
            attachment_->drop();
        } catch (...) {
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    db::Attachment& attachment() { return *attachment_; }

  private:
    std::filesystem::path dir_;
    std::optional<db::Attachment> attachment_;
};

}  // namespace velmor::packets::testing
